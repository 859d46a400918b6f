// The profile's rules as the README words them ("Looking before a cut:
// --profile"), stated once more for tests to compare against: column by
// column over records already split by the reference rules, as plainly as
// they can be written, sharing no code with the program.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/reference_rules.hpp"

namespace varnok::testing {

struct ReferenceProfile {
  std::uint64_t records = 0;
  std::size_t shortest = 0;
  std::size_t longest = 0;
  // Up to 5: (length, records), the most records first, the shorter first
  // among lengths of as many.
  std::vector<std::pair<std::size_t, std::uint64_t>> commonest;
  std::string marks;  // one for each column from 1 to the longest, at most 255
  struct Constant {
    std::size_t first = 0;
    std::size_t last = 0;
    std::string bytes;
    std::uint64_t records = 0;  // that reach `last`
  };
  std::vector<Constant> constants;
  // The line ends met, by the records they ended.
  std::uint64_t crLf = 0;
  std::uint64_t crAlone = 0;
  std::uint64_t lfAlone = 0;
  std::uint64_t none = 0;
  std::uint64_t lineFeedsAsData = 0;
};

enum class ReferenceFraming { crOrCrLf, lf, fixedLength };

// The records of `data` by the framing, as the reference rules split them.
inline ReferenceSplit referenceSplit(std::string_view data, ReferenceFraming framing,
                                     std::size_t recordLength = 0) {
  switch (framing) {
    case ReferenceFraming::lf:
      return referenceLineFeedRecords(data);
    case ReferenceFraming::fixedLength:
      return referenceFixedLengthRecords(data, recordLength);
    default:
      return referenceRecords(data);
  }
}

inline ReferenceProfile referenceProfile(std::string_view data, ReferenceFraming framing,
                                         ReferenceColumns unit, std::size_t recordLength = 0) {
  const std::vector<ReferenceRecord> records = referenceSplit(data, framing, recordLength).records;
  ReferenceProfile profile;
  // A record's columns: its bytes, or with --utf8 its characters.
  std::vector<std::vector<std::string>> columns;
  for (const ReferenceRecord& record : records) {
    if (unit == ReferenceColumns::characters) {
      columns.push_back(referenceCharacterColumns(record.bytes));
    } else {
      std::vector<std::string> bytes;
      for (const char byte : record.bytes) bytes.emplace_back(1, byte);
      columns.push_back(bytes);
    }
  }
  profile.records = records.size();
  if (records.empty()) return profile;

  std::map<std::size_t, std::uint64_t> lengths;
  for (const auto& record : columns) ++lengths[record.size()];
  profile.shortest = lengths.begin()->first;
  profile.longest = lengths.rbegin()->first;
  std::vector<std::pair<std::size_t, std::uint64_t>> byRecords(lengths.begin(), lengths.end());
  std::stable_sort(byRecords.begin(), byRecords.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  byRecords.resize(std::min<std::size_t>(byRecords.size(), 5));
  profile.commonest = byRecords;

  // Digits 0-9, letters A-Z a-z, the blank; a character of more than one
  // byte is none of them.
  const auto isDigit = [](const std::string& c) {
    return c.size() == 1 && c[0] >= '0' && c[0] <= '9';
  };
  const auto isLetter = [](const std::string& c) {
    return c.size() == 1 && ((c[0] >= 'A' && c[0] <= 'Z') || (c[0] >= 'a' && c[0] <= 'z'));
  };
  const auto isBlank = [](const std::string& c) { return c == " "; };
  const std::size_t shown = std::min<std::size_t>(profile.longest, 255);
  for (std::size_t column = 1; column <= shown; ++column) {
    std::vector<std::string> held;  // by every record long enough
    for (const auto& record : columns) {
      if (record.size() >= column) held.push_back(record[column - 1]);
    }
    const bool digits = std::all_of(held.begin(), held.end(), isDigit);
    const bool letters = std::all_of(held.begin(), held.end(), isLetter);
    const bool letterOrDigit = std::all_of(
        held.begin(), held.end(), [&](const std::string& c) { return isDigit(c) || isLetter(c); });
    const bool blanks = std::all_of(held.begin(), held.end(), isBlank);
    const bool same = std::all_of(held.begin(), held.end(),
                                  [&](const std::string& c) { return c == held.front(); });
    char mark = '.';
    if (digits) {
      mark = '9';
    } else if (letters) {
      mark = 'A';
    } else if (letterOrDigit) {
      mark = 'X';
    } else if (blanks) {
      mark = ' ';
    } else if (same) {
      mark = '=';
    }
    profile.marks += mark;
    if (!same) continue;
    // Runs of neighbouring constant columns; blanks apart, and the columns
    // every record reaches apart from those only some do.
    const std::uint64_t reaching = held.size();
    const bool blank = blanks;
    const bool all = reaching == profile.records;
    if (profile.constants.empty() || profile.constants.back().last + 1 != column ||
        (profile.constants.back().bytes ==
         std::string(profile.constants.back().bytes.size(), ' ')) != blank ||
        (profile.constants.back().records == profile.records) != all) {
      profile.constants.push_back({column, column, "", 0});
    }
    profile.constants.back().last = column;
    profile.constants.back().bytes += held.front();
    profile.constants.back().records = reaching;
  }

  if (framing == ReferenceFraming::fixedLength) return profile;
  for (const ReferenceRecord& record : records) {
    if (!record.lineEnd) {
      ++profile.none;
    } else if (framing == ReferenceFraming::lf) {
      // Just past the 10: a 13 before it is the record's, taken off.
      (record.end >= 2 && data[record.end - 2] == '\r' ? profile.crLf : profile.lfAlone)++;
    } else {
      (data[record.end - 1] == '\n' ? profile.crLf : profile.crAlone)++;
    }
    if (framing == ReferenceFraming::crOrCrLf) {
      profile.lineFeedsAsData +=
          static_cast<std::uint64_t>(std::count(record.bytes.begin(), record.bytes.end(), '\n'));
    }
  }
  return profile;
}

}  // namespace varnok::testing
