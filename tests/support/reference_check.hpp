// What a copy with a given cut would do to an input, as --check says it,
// stated once more for tests from the rules alone: the records as the
// reference rules split them, each cut or kept whole by its length, and what
// each cut takes, byte by byte. It shares no code with the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/reference_rules.hpp"

namespace varnok::testing {

// How the records are framed: by default (13, and 13 10), LF text (--lf), or
// records of `length` bytes (--record-length).
struct ReferenceFraming {
  enum class Kind { crOrCrLf, lf, fixed };
  Kind kind = Kind::crOrCrLf;
  std::size_t length = 0;
};

inline ReferenceSplit referenceSplit(std::string_view input, ReferenceFraming framing) {
  switch (framing.kind) {
    case ReferenceFraming::Kind::lf:
      return referenceLineFeedRecords(input);
    case ReferenceFraming::Kind::fixed:
      return referenceFixedLengthRecords(input, framing.length);
    case ReferenceFraming::Kind::crOrCrLf:
      break;
  }
  return referenceRecords(input);
}

// The facts, the first of each kind numbered from 1 (0: none).
struct ReferenceCheck {
  std::uint64_t records = 0;
  std::uint64_t recordsCut = 0;
  std::uint64_t firstKeptWhole = 0;
  bool tooLong = false;  // the copy fails on record records + 1
  std::uint64_t splittingCharacters = 0;
  std::uint64_t firstSplittingCharacter = 0;
  std::uint64_t takingTab = 0;
  std::uint64_t takingCarriageReturn = 0;
  std::uint64_t takingNul = 0;
  std::uint64_t lineFeedsAsData = 0;
  std::optional<std::size_t> endOfDataAt;  // the offset of the 26
  std::size_t bytesAfterEndOfData = 0;
};

// Whether a well-formed character of more than one byte begins before byte
// `edge` of `record` and ends after it, the characters read from the start.
inline bool referenceSplitsAt(std::string_view record, std::size_t edge) {
  std::size_t at = 0;
  while (at < record.size() && at < edge) {
    const std::size_t bytes = std::max<std::size_t>(referenceCharacterBytes(record, at), 1);
    if (at + bytes > edge) return true;
    at += bytes;
  }
  return false;
}

inline ReferenceCheck referenceCheck(std::string_view input, int begin, int end,
                                     ReferenceFraming framing, ReferenceColumns unit) {
  const ReferenceSplit split = referenceSplit(input, framing);
  ReferenceCheck check;
  check.tooLong = split.tooLong;
  for (const ReferenceRecord& record : split.records) {
    const std::uint64_t number = ++check.records;
    if (framing.kind == ReferenceFraming::Kind::crOrCrLf) {
      check.lineFeedsAsData +=
          static_cast<std::uint64_t>(std::count(record.bytes.begin(), record.bytes.end(), '\n'));
    }
    // The bytes the cut takes, and where it starts and ends, in bytes.
    std::string taken;
    std::size_t first = 0;
    std::size_t past = 0;
    if (unit == ReferenceColumns::characters) {
      const std::vector<std::string> columns = referenceCharacterColumns(record.bytes);
      if (columns.size() >= static_cast<std::size_t>(end)) {
        for (int column = 1; column <= end; ++column) {
          const std::string& character = columns[static_cast<std::size_t>(column - 1)];
          if (column < begin) first += character.size();
          if (column >= begin) taken += character;
        }
        past = first + taken.size();
      }
    } else if (record.bytes.size() >= static_cast<std::size_t>(end)) {
      first = static_cast<std::size_t>(begin - 1);
      past = static_cast<std::size_t>(end);
      taken = record.bytes.substr(first, past - first);
    }
    if (taken.empty()) {
      if (check.firstKeptWhole == 0) check.firstKeptWhole = number;
      continue;
    }
    ++check.recordsCut;
    check.takingTab += taken.find('\t') != std::string::npos ? 1 : 0;
    check.takingCarriageReturn += taken.find('\r') != std::string::npos ? 1 : 0;
    check.takingNul += taken.find('\0') != std::string::npos ? 1 : 0;
    // By bytes, in lines of text only.
    if (unit == ReferenceColumns::bytes && framing.kind != ReferenceFraming::Kind::fixed &&
        (referenceSplitsAt(record.bytes, first) || referenceSplitsAt(record.bytes, past))) {
      if (check.splittingCharacters++ == 0) check.firstSplittingCharacter = number;
    }
  }
  // By default a 26 ends the data, unless a record too long ended the copy first.
  const std::size_t endOfData = input.find('\x1a');
  if (framing.kind == ReferenceFraming::Kind::crOrCrLf && !split.tooLong &&
      endOfData != std::string_view::npos) {
    check.endOfDataAt = endOfData;
    check.bytesAfterEndOfData = input.size() - endOfData - 1;
  }
  return check;
}

}  // namespace varnok::testing
