/*
 * Adds records one at a time to a ColumnTally and draws the picture from what has gathered there.
 * The first record to reach a column leaves its byte or character as the one later records are
 * held to; from then on a column only gains bits, so the order of the records does not change its
 * mark. Lengths are counted for the whole record, beyond the columns shown too. picture() changes
 * nothing in the tally, so more records may follow it.
 */
#include "processing/column_profile.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace varnok {

namespace {

// Undoes packedCharacter, lowest byte first: 0xA9C3 gives C3, then A9. The first byte is appended
// outside the loop, so that a byte of 0 still gives one byte.
void unpack(std::uint32_t value, std::string& into) {
  into += static_cast<char>(value & 0xFF);
  for (value >>= 8; value != 0; value >>= 8) into += static_cast<char>(value & 0xFF);
}

}  // namespace

char columnMark(std::uint8_t bits) {
  using namespace column_class;
  // Whether the bytes differ matters to kOther alone: a column of nothing but 7s is still marked
  // 9. Mixes without a mark of their own, such as digits and blanks (1 | 4 = 5), fall to the
  // default.
  switch (bits & ~kDiffers) {
    case kDigit:
      return '9';
    case kLetter:
      return 'A';
    case kDigit | kLetter:
      return 'X';
    case kBlank:
      return ' ';
    case kOther:
      return (bits & kDiffers) == 0 ? '=' : '.';
    default:
      return '.';
  }
}

// Needs `columns` above tally.reached, as the last line would otherwise lower it, and no more than
// the record holds.
void reachColumns(ColumnTally& tally, const char* record, std::size_t columns) {
  for (std::size_t column = tally.reached; column < columns; ++column) {
    const auto byte = static_cast<unsigned char>(record[column]);
    tally.first[column] = byte;
    tally.firstCharacters[column] = byte;
  }
  tally.reached = columns;
}

void addColumnsOfBytes(ColumnTally& tally, std::string_view record) {
  ++tally.lengths[record.size()];
  const std::size_t columns = std::min(record.size(), kProfileColumns);
  // Comes before the loop, which reads tally.first: the record that reaches a new column is then
  // compared with its own byte there and sets no kDiffers.
  if (columns > tally.reached) reachColumns(tally, record.data(), columns);
  for (std::size_t column = 0; column < columns; ++column) {
    const auto byte = static_cast<unsigned char>(record[column]);
    tally.seen[0][column] |= static_cast<std::uint8_t>(
        kByteClasses[byte] | (byte != tally.first[column] ? column_class::kDiffers : 0));
  }
}

void addColumnsOfCharacters(ColumnTally& tally, std::string_view record) {
  const auto* const bytes = reinterpret_cast<const unsigned char*>(record.data());
  const std::size_t size = record.size();
  std::size_t column = 0;
  // Runs on past the last column shown, since the record's length in characters is known only at
  // its end.
  for (std::size_t at = 0; at < size; ++column) {
    const std::size_t length = bytes[at] < 0x80 ? 1 : characterLength(bytes + at, size - at);
    if (column < kProfileColumns) {
      const std::uint32_t character = packedCharacter(bytes + at, length);
      auto bits = length == 1 ? kByteClasses[bytes[at]] : column_class::kOther;
      // Columns come in order and `reached` grows with them, so `column` is never beyond it: equal
      // means new, less means seen before.
      if (column == tally.reached) {
        // The first record to reach the column: the others are held to it.
        tally.firstCharacters[column] = character;
        tally.first[column] = length == 1 ? bytes[at] : 0xFF;
        tally.reached = column + 1;
      } else if (character != tally.firstCharacters[column]) {
        // The whole character is compared, not its first byte: C3 A9 and C3 A8 pack to 0xA9C3 and
        // 0xA8C3, and so differ.
        bits |= column_class::kDiffers;
      }
      tally.seen[0][column] |= bits;
    }
    at += length;
  }
  ++tally.lengths[column];
}

void ColumnProfile::addRecord(std::string_view record, LineEndRead end) {
  // Records of a fixed length have no line ends to count.
  if (rules_.framing.recordLength == 0) {
    LineEndsMet& met = tally_.lineEnds;
    switch (end) {
      case LineEndRead::none:
        ++met.none;
        break;
      case LineEndRead::carriageReturn:
        ++met.carriageReturn;
        break;
      case LineEndRead::carriageReturnLineFeed:
        ++met.carriageReturnLineFeed;
        break;
      case LineEndRead::lineFeed:
        ++met.lineFeed;
        break;
    }
    if (rules_.framing.lineEnds == LineEnds::crOrCrLf) met.lineFeedsInData += lineFeedsIn(record);
  }
  if (rules_.columnUnit == ColumnUnit::character) {
    addColumnsOfCharacters(tally_, record);
  } else {
    addColumnsOfBytes(tally_, record);
  }
}

ProfilePicture ColumnProfile::picture() const {
  ProfilePicture picture;
  picture.rules = rules_;
  picture.lineEnds = tally_.lineEnds;
  const std::vector<std::uint64_t>& lengths = tally_.lengths;
  std::vector<ProfilePicture::Length> met;
  for (std::size_t length = 0; length < lengths.size(); ++length) {
    if (lengths[length] == 0) continue;
    // Lengths are visited in rising order and the total is 0 until the first one met, so this is
    // set once, while `longest` ends at the last.
    if (picture.records == 0) picture.shortest = length;
    picture.longest = length;
    picture.records += lengths[length];
    met.push_back({length, lengths[length]});
  }
  const std::size_t named = std::min(met.size(), kProfileCommonLengths);
  std::partial_sort(met.begin(), met.begin() + static_cast<std::ptrdiff_t>(named), met.end(),
                    [](const ProfilePicture::Length& a, const ProfilePicture::Length& b) {
                      return a.records != b.records ? a.records > b.records : a.columns < b.columns;
                    });
  picture.commonest.assign(met.begin(), met.begin() + static_cast<std::ptrdiff_t>(named));

  const std::size_t columns = std::min(picture.longest, kProfileColumns);
  std::uint64_t reaching = picture.records;  // the records that reach the column
  for (std::size_t column = 0; column < columns; ++column) {
    // Records of exactly `column` columns end just before this one. With two records of 5 columns
    // and one of 3, `reaching` is 3 up to index 2 and 2 from index 3.
    reaching -= lengths[column];
    std::uint8_t bits = 0;
    // Records may have left their bits in either copy; only both together tell what the column
    // holds.
    for (const auto& copy : tally_.seen) bits |= copy[column];
    picture.marks += columnMark(bits);
    if ((bits & column_class::kDiffers) != 0) continue;
    // Blanks apart from the others, and the columns every record reaches
    // apart from those only some do.
    const bool blank = bits == column_class::kBlank;
    const bool all = reaching == picture.records;
    std::vector<ProfilePicture::Constant>& runs = picture.constants;
    // `last` counts from 1 and `column` from 0, so they are equal where the run ends right before
    // this column: a run up to column 4 goes on at index 4. A column that differs was skipped
    // above, which leaves a gap and so ends the run. bytes[0] is there to read, since each new run
    // gets its first character below in the same round.
    if (runs.empty() || runs.back().last != column ||
        (runs.back().records == picture.records) != all || (runs.back().bytes[0] == ' ') != blank) {
      runs.push_back({column + 1, column + 1, {}, reaching});
    }
    runs.back().last = column + 1;
    // `reaching` can fall within a run that only some records reach; the run keeps the count for
    // its last column.
    runs.back().records = reaching;
    unpack(tally_.firstCharacters[column], runs.back().bytes);
  }
  return picture;
}

}  // namespace varnok
