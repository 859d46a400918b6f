// The program's rules stated once more, for tests to compare against: byte by
// byte and column by column, as plainly as they can be written, sharing no
// code with the program.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::testing {

inline constexpr std::size_t kReferenceMaxRecord = 32767;

// A record at least `end` bytes long loses the columns `begin` to `end`
// (counted from 1); a shorter one is unchanged.
inline std::string referenceCut(std::string_view record, int begin, int end) {
  if (static_cast<int>(record.size()) < end) return std::string(record);
  std::string kept;
  for (int column = 1; column <= static_cast<int>(record.size()); ++column) {
    if (column < begin || column > end) kept += record[static_cast<std::size_t>(column - 1)];
  }
  return kept;
}

// UTF-8 characters (--utf8), as the Unicode standard defines their encoding:
// a character is a scalar value (U+0000 to U+10FFFF, less the surrogates
// U+D800 to U+DFFF) written in the fewest bytes its size allows: 7 bits in
// one byte 0xxxxxxx, 11 in two 110xxxxx 10xxxxxx, 16 in three 1110xxxx and
// two 10xxxxxx, 21 in four 11110xxx and three 10xxxxxx. The bytes are decoded
// to their value and the value judged, not matched byte by byte.
//
// The bytes of the character at `at` in `text`, or 0 where none starts there.
inline std::size_t referenceCharacterBytes(std::string_view text, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  std::size_t length = 0;
  std::uint32_t value = 0;
  if ((lead & 0x80) == 0) return 1;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07u;
  } else {
    return 0;  // 10xxxxxx follows a lead; 11111xxx is none
  }
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = value << 6 | (next & 0x3Fu);
  }
  // The least value that needs this many bytes: less is an overlong form.
  const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (value < least) return 0;
  if (value >= 0xD800 && value <= 0xDFFF) return 0;
  if (value > 0x10FFFF) return 0;
  return length;
}

// The columns of a record counted in characters: each character one, and each
// byte that is no part of one a column by itself.
inline std::vector<std::string> referenceCharacterColumns(std::string_view record) {
  std::vector<std::string> columns;
  std::size_t at = 0;
  while (at < record.size()) {
    const std::size_t bytes = std::max<std::size_t>(referenceCharacterBytes(record, at), 1);
    columns.emplace_back(record.substr(at, bytes));
    at += bytes;
  }
  return columns;
}

// A record at least `end` characters long loses the characters `begin` to
// `end`, whole; a shorter one is unchanged, however many bytes it holds.
inline std::string referenceCharacterCut(std::string_view record, int begin, int end) {
  const std::vector<std::string> columns = referenceCharacterColumns(record);
  if (static_cast<int>(columns.size()) < end) return std::string(record);
  std::string kept;
  for (int column = 1; column <= static_cast<int>(columns.size()); ++column) {
    if (column < begin || column > end) kept += columns[static_cast<std::size_t>(column - 1)];
  }
  return kept;
}

// What a column counts: a byte, or with --utf8 a character.
enum class ReferenceColumns { bytes, characters };

inline std::string referenceCut(std::string_view record, int begin, int end,
                                ReferenceColumns unit) {
  return unit == ReferenceColumns::characters ? referenceCharacterCut(record, begin, end)
                                              : referenceCut(record, begin, end);
}

struct ReferenceRecord {
  std::string bytes;
  std::size_t end = 0;   // just past its line end in the input
  bool lineEnd = false;  // false for the last record when the data stop inside it
  bool usual = false;    // no 0 and no other 13 in it, at most 32767 bytes, and
                         // something follows its 13 in the input; for LF text,
                         // ended by a 10
};

struct ReferenceSplit {
  std::vector<ReferenceRecord> records;
  bool tooLong = false;  // the records stop at one that passes 32767 bytes
};

// 13 ends a record and takes a 10 right after it along; a 13 right after a 10
// of the record stays in it, as does every 10; 0 is dropped; 26 ends the data.
// Bytes after the last line end make one more record, even when all dropped.
inline ReferenceSplit referenceRecords(std::string_view data) {
  ReferenceSplit split;
  std::string record;
  bool started = false;
  bool plain = true;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(data[i]);
    if (byte == 26) break;
    started = true;
    if (byte == 0) {
      plain = false;
      continue;
    }
    if (byte == 13 && !(!record.empty() && record.back() == 10)) {
      const bool usual = plain && i + 1 < data.size() && record.size() <= kReferenceMaxRecord;
      if (i + 1 < data.size() && data[i + 1] == 10) ++i;
      split.records.push_back(ReferenceRecord{record, i + 1, true, usual});
      record.clear();
      started = false;
      plain = true;
      continue;
    }
    if (byte == 13) plain = false;
    record += static_cast<char>(byte);
    if (record.size() > kReferenceMaxRecord) {
      split.tooLong = true;
      return split;
    }
  }
  if (started) split.records.push_back(ReferenceRecord{record, data.size(), false, false});
  return split;
}

// What the output file holds after a run over `input` without viewing, and
// where each of its records ends.
struct ReferenceOutput {
  std::string bytes;
  std::vector<std::size_t> recordEnds;  // just past each record's CR LF, in order
};

inline ReferenceOutput referenceRun(std::string_view input, int begin, int end,
                                    ReferenceColumns unit = ReferenceColumns::bytes) {
  ReferenceOutput output;
  for (const ReferenceRecord& record : referenceRecords(input).records) {
    output.bytes += referenceCut(record.bytes, begin, end, unit) + "\r\n";
    output.recordEnds.push_back(output.bytes.size());
  }
  return output;
}

inline std::string referenceOutput(std::string_view input, int begin, int end,
                                   ReferenceColumns unit = ReferenceColumns::bytes) {
  return referenceRun(input, begin, end, unit).bytes;
}

// LF text (--lf): the data are cut at every 10; a piece that ends with a 13
// loses it; the bytes after the last 10, when there are any, are one more
// record as they stand. Every other byte is data.
inline ReferenceSplit referenceLineFeedRecords(std::string_view data) {
  ReferenceSplit split;
  std::size_t start = 0;
  while (start < data.size()) {
    const std::size_t lineFeed = data.find('\n', start);
    const bool lineEnd = lineFeed != std::string_view::npos;
    const std::size_t stop = lineEnd ? lineFeed : data.size();
    std::string record(data.substr(start, stop - start));
    if (lineEnd && !record.empty() && record.back() == '\r') record.pop_back();
    if (record.size() > kReferenceMaxRecord) {
      split.tooLong = true;
      return split;
    }
    start = lineEnd ? lineFeed + 1 : data.size();
    split.records.push_back(ReferenceRecord{record, start, lineEnd, lineEnd});
  }
  return split;
}

// What the output holds after a copy with --lf: the records before any that is
// too long, each cut and ended by a 10.
inline std::string referenceLineFeedOutput(std::string_view input, int begin, int end,
                                           ReferenceColumns unit = ReferenceColumns::bytes) {
  std::string output;
  for (const ReferenceRecord& record : referenceLineFeedRecords(input).records) {
    output += referenceCut(record.bytes, begin, end, unit) + "\n";
  }
  return output;
}

// Fixed-length records (--record-length): every `length` bytes a record, what
// is left after the last a shorter one; every byte data, no line ends.
inline ReferenceSplit referenceFixedLengthRecords(std::string_view data, std::size_t length) {
  ReferenceSplit split;
  for (std::size_t start = 0; start < data.size(); start += length) {
    const std::string_view record = data.substr(start, length);
    split.records.push_back(ReferenceRecord{std::string(record), start + record.size(),
                                            record.size() == length, record.size() == length});
  }
  return split;
}

// What the output holds after a copy of fixed-length records: each cut,
// nothing between them.
inline std::string referenceFixedLengthOutput(std::string_view input, std::size_t length, int begin,
                                              int end,
                                              ReferenceColumns unit = ReferenceColumns::bytes) {
  std::string output;
  for (const ReferenceRecord& record : referenceFixedLengthRecords(input, length).records) {
    output += referenceCut(record.bytes, begin, end, unit);
  }
  return output;
}

}  // namespace varnok::testing
