#include "processing/fixed_records.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/failure.hpp"
#include "processing/live_counters.hpp"
#include "processing/processing.hpp"

namespace varnok {

CopiedBatch copyFixedRecords(std::string_view input, char* output, std::size_t room,
                             std::size_t length, ColumnRange columns) {
  const auto end = static_cast<std::size_t>(columns.endColumn);
  const std::size_t whole = input.size() / length;
  const auto copied = [&](std::size_t records, std::size_t produced) {
    // Many records to a copy, with no look at any of them: all at once.
    return CopiedBatch{records * length, produced, records, records,
                       input.substr((records - 1) * length, length)};
  };
  if (length < end) {
    // No record is long enough to be cut: the records go over as they are.
    const std::size_t records = std::min(whole, room / length);
    if (records == 0) return CopiedBatch{};
    std::memcpy(output, input.data(), records * length);
    return copied(records, records * length);
  }
  const std::size_t left = static_cast<std::size_t>(columns.beginColumn) - 1;
  const std::size_t kept = length - (end - left);
  const std::size_t records = kept == 0 ? whole : std::min(whole, room / kept);
  if (records == 0) return CopiedBatch{};
  // What one record keeps behind the range and the next one in front of it
  // stand side by side in the input: one copy for each record boundary.
  const char* in = input.data();
  char* out = output;
  std::memcpy(out, in, left);
  out += left;
  in += end;
  for (std::size_t record = 1; record < records; ++record) {
    std::memcpy(out, in, kept);
    out += kept;
    in += length;
  }
  std::memcpy(out, in, length - end);
  out += length - end;
  return copied(records, static_cast<std::size_t>(out - output));
}

void runFixedRecordLoop(RunState& state, TextConsole& console) {
  LiveCounters counters(state);
  const auto length = static_cast<std::size_t>(state.recordLength);
  // A record that the end of one stretch of input cuts in two, or the last,
  // shorter one.
  std::string pieces;
  pieces.reserve(length);
  Stage stage = Stage::readRecord;
  const auto write = [&](std::string_view record) {
    counters.countIn(console);
    const StrippedRecord cut = stripColumns<ByteColumns>(record, state.columns);
    stage = Stage::writeRecord;
    state.outputFile.writeRecord(cut.left, cut.right);
    counters.countOut(console);
    stage = Stage::readRecord;
  };
  try {
    for (;;) {
      std::string_view unread = state.inputFile.unreadInput();
      if (pieces.empty()) {
        const CopiedBatch batch =
            copyFixedRecords(unread, state.outputFile.outputSpace(), state.outputFile.outputRoom(),
                             length, state.columns);
        if (batch.records != 0) {
          counters.takeBatch(console, batch);
          continue;
        }
      }
      console.poll();
      if (unread.empty()) {
        // atEnd reads the next stretch when there is one.
        if (!state.inputFile.atEnd()) continue;
        if (!pieces.empty()) write(pieces);
        return;
      }
      if (pieces.empty() && unread.size() >= length) {
        // A whole record with the output buffer full: the writer makes room.
        write(unread.substr(0, length));
        state.inputFile.skipInput(length);
        continue;
      }
      const std::size_t taken = std::min(length - pieces.size(), unread.size());
      pieces.append(unread.substr(0, taken));
      state.inputFile.skipInput(taken);
      if (pieces.size() == length) {
        write(pieces);
        pieces.clear();
      }
    }
  } catch (...) {
    rethrowAtStage(stage);
  }
}

}  // namespace varnok
