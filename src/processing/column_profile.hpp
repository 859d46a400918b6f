// The picture of an input that --profile draws before anyone cuts it: the
// records and their lengths; for each column up to the 255th, what every
// record long enough to hold it holds there (digits, letters, both, blanks,
// one other byte, or a mix); the columns that hold the same byte in every
// such record; and the line ends met. Records go in one at a time, as the
// reader gives them, or many at a time straight from the input's buffer (the
// usual ones, as the batch copy takes them); the picture is the same either
// way. Columns are bytes, or with --utf8 characters, as the copy counts them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/record_splitter.hpp"
#include "processing/record_batch.hpp"
#include "state/run_state.hpp"

namespace varnok {

// What the records that reach a column hold there, as bits gathered over all
// of them: the class of each byte (with --utf8, of each character: one of
// more than one byte is always other), and whether one is not the byte of the
// first record that reached the column.
namespace column_class {
inline constexpr std::uint8_t kDigit = 1;     // 0 to 9
inline constexpr std::uint8_t kLetter = 2;    // A to Z, a to z
inline constexpr std::uint8_t kBlank = 4;     // byte 32
inline constexpr std::uint8_t kOther = 8;     // anything else
inline constexpr std::uint8_t kDiffers = 16;  // not the same in every record
}  // namespace column_class

// The class of one byte (column_class).
constexpr std::uint8_t byteClass(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return column_class::kDigit;
  if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) return column_class::kLetter;
  return byte == ' ' ? column_class::kBlank : column_class::kOther;
}

inline constexpr std::array<std::uint8_t, 256> kByteClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    classes[byte] = byteClass(static_cast<unsigned char>(byte));
  }
  return classes;
}();

// A column's mark from its bits: 9 digits only, A letters only, X letters and
// digits, a blank where every record has a blank, = the same other byte in
// every record, . anything else.
char columnMark(std::uint8_t bits);

// The columns the picture shows, and the most lengths it names.
inline constexpr std::size_t kProfileColumns = 255;
inline constexpr std::size_t kProfileCommonLengths = 5;

// The line ends met, each as the records it ended.
struct LineEndsMet {
  std::uint64_t carriageReturnLineFeed = 0;
  std::uint64_t carriageReturn = 0;  // alone
  std::uint64_t lineFeed = 0;        // alone, for LF text
  std::uint64_t none = 0;            // the last record, where the data stop inside it
  // By default (13 ends a record): the 10s the records held as data, most
  // likely lines ended by 10 alone, which --lf reads.
  std::uint64_t lineFeedsInData = 0;
};

// What the records add up to, as the report shows it.
struct ProfilePicture {
  CopyRules rules;
  std::uint64_t records = 0;
  std::size_t shortest = 0;  // in columns
  std::size_t longest = 0;
  struct Length {
    std::size_t columns = 0;
    std::uint64_t records = 0;
    bool operator==(const Length&) const = default;
  };
  // Up to kProfileCommonLengths, most records first, the shorter first
  // among lengths of as many records.
  std::vector<Length> commonest;
  // One mark for each column from 1 to the longest record, at most 255.
  std::string marks;
  // Columns from `first` to `last` (from 1) that hold the same byte, or with
  // --utf8 the same character, in every record that reaches them: runs of
  // blanks apart from runs of others, and the columns every record reaches
  // apart from those only some do.
  struct Constant {
    std::size_t first = 0;
    std::size_t last = 0;
    std::string bytes;          // what each record holds there
    std::uint64_t records = 0;  // that reach `last`
    bool operator==(const Constant&) const = default;
  };
  std::vector<Constant> constants;
  LineEndsMet lineEnds;
};

// The tallies the picture is drawn from, kept as plain data so that the walk
// through the input's buffer (profile_batch.cpp) adds to them straight; flat,
// whatever the input's size.
struct ColumnTally {
  // Column N at [N - 1]: its column_class bits. 256, so that a group of 16
  // or 32 columns from a multiple of that many never passes the end. In two
  // copies that records take in turn, gathered for the picture: a record's
  // bits then never wait for those of the record right before it.
  static constexpr std::size_t kSeenCopies = 2;
  alignas(64) std::array<std::array<std::uint8_t, 256>, kSeenCopies> seen{};
  // The byte the first record that reached the column holds there. With
  // --utf8, where that is a character of more than one byte, 0xFF, which no
  // ASCII byte equals, and the character in `firstCharacters`.
  alignas(64) std::array<std::uint8_t, 256> first{};
  std::array<std::uint32_t, 256> firstCharacters{};  // --utf8: the bytes, packed
  std::size_t reached = 0;                           // columns some record reached
  // Records by their length in columns (at most kMaxRecordLength).
  std::vector<std::uint64_t> lengths = std::vector<std::uint64_t>(kMaxRecordLength + 1);
  LineEndsMet lineEnds;
};

// A character's bytes, one to four, in one number (as firstCharacters holds
// them): the first in the lowest byte. Different characters give different
// numbers, as every byte after the first of a character is 0x80 or more.
inline std::uint32_t packedCharacter(const unsigned char* bytes, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t at = 0; at < count; ++at) value |= std::uint32_t{bytes[at]} << (8 * at);
  return value;
}

// A record's columns added to the tally, one at a time, in bytes or in
// characters (the length too). The record may be anywhere.
void addColumnsOfBytes(ColumnTally& tally, std::string_view record);
void addColumnsOfCharacters(ColumnTally& tally, std::string_view record);
// Where the first record to reach them begins beyond the columns reached:
// their bytes become the bytes the others are held to (bytes only: with
// --utf8, a record of ASCII).
void reachColumns(ColumnTally& tally, const char* record, std::size_t columns);

// The instructions the walk through the input's buffer is built for: those
// of the batch copy (record_batch.hpp), and AVX-512 with its byte and word
// instructions, VBMI and VBMI2 where the processor has them. `best` is the
// fastest this one runs; the others are for the tests, which compare all
// that canRun gives here. One this machine cannot run is taken for `best`.
enum class ProfileInstructions { best, avx512, avx2, sse2, bytewise };
bool canRun(ProfileInstructions instructions);

class ColumnProfile {
 public:
  explicit ColumnProfile(CopyRules rules) : rules_(rules) {}

  // One record as the reader gave it, and what ended it.
  void addRecord(std::string_view record, LineEndRead end);
  // The usual records at the front of `input` (as copyUsualRecords takes
  // them, record_batch.hpp), many at a time; gives the bytes taken, line ends
  // included. Stops before the first that is not usual, and before a
  // fixed-length record not whole in `input`.
  std::size_t addUsualRecords(std::string_view input,
                              ProfileInstructions instructions = ProfileInstructions::best);

  ProfilePicture picture() const;

 private:
  CopyRules rules_;
  ColumnTally tally_;
};

}  // namespace varnok
