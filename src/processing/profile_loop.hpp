// --profile's reading: every record of the input into the profile, the usual
// ones many at a time straight from the input's buffer, the others one by one
// as the reader gives them, by the same record rule as the copy's loop.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "base/signals.hpp"
#include "files/sequential_file.hpp"
#include "processing/column_profile.hpp"

namespace varnok {

// Reads `input` to its end: a SequentialFile, or anything that reads as one
// (atEnd, readRecord, lastLineEnd, unreadInput, skipInput). Raises the
// reader's Failure (5 for a record too long), and Interruption once a
// termination signal has come.
template <class Input>
void profileRecords(Input& input, ColumnProfile& profile, RecordFraming framing,
                    ProfileInstructions instructions = ProfileInstructions::best) {
  const auto length = static_cast<std::size_t>(framing.recordLength);
  std::string pieces;  // a fixed-length record from more than one stretch, or the last
  for (;;) {
    throwIfSignalled();
    const std::size_t taken = profile.addUsualRecords(input.unreadInput(), instructions);
    if (taken != 0) {
      input.skipInput(taken);
      continue;
    }
    // atEnd reads the next stretch when there is one.
    if (input.atEnd()) return;
    if (length == 0) {
      const std::string_view record = input.readRecord();
      profile.addRecord(record, input.lastLineEnd());
      continue;
    }
    if (input.unreadInput().size() >= length) continue;
    pieces.clear();
    while (pieces.size() < length && !input.atEnd()) {
      const std::string_view more = input.unreadInput();
      const std::size_t part = std::min(length - pieces.size(), more.size());
      pieces.append(more.substr(0, part));
      input.skipInput(part);
    }
    profile.addRecord(pieces, LineEndRead::none);
  }
}

}  // namespace varnok
