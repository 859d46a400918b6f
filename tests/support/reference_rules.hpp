// The program's rules stated once more, for tests to compare against: byte by
// byte and column by column, as plainly as they can be written, sharing no
// code with the program.
#pragma once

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

inline ReferenceOutput referenceRun(std::string_view input, int begin, int end) {
  ReferenceOutput output;
  for (const ReferenceRecord& record : referenceRecords(input).records) {
    output.bytes += referenceCut(record.bytes, begin, end) + "\r\n";
    output.recordEnds.push_back(output.bytes.size());
  }
  return output;
}

inline std::string referenceOutput(std::string_view input, int begin, int end) {
  return referenceRun(input, begin, end).bytes;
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
inline std::string referenceLineFeedOutput(std::string_view input, int begin, int end) {
  std::string output;
  for (const ReferenceRecord& record : referenceLineFeedRecords(input).records) {
    output += referenceCut(record.bytes, begin, end) + "\n";
  }
  return output;
}

}  // namespace varnok::testing
