// The read-cut-write loop: usual records in batches, everything else one by
// one, the viewer for each cut record when viewing is on.
#include <optional>

#include "base/failure.hpp"
#include "processing/fixed_records.hpp"
#include "processing/live_counters.hpp"
#include "processing/processing.hpp"
#include "processing/record_batch.hpp"

namespace varnok {

void runRecordLoop(RunState& state, TextConsole& console, RunServices& services) {
  // Records of a fixed length have no line ends to look for: a copy of their own.
  if (state.recordLength != 0) {
    runFixedRecordLoop(state, console);
    return;
  }
  LiveCounters counters(state);
  Stage stage = Stage::readRecord;
  try {
    for (;;) {
      // The viewer must see each cut record, so with viewing on a batch stops at one.
      const CopiedBatch batch = copyUsualRecords<ByteColumns>(
          state.inputFile.unreadInput(), state.outputFile.outputSpace(),
          state.outputFile.outputRoom(), state.columns, state.viewEnabled, state.lineEnds);
      if (batch.records != 0) {
        counters.takeBatch(console, batch);
        continue;
      }
      console.poll();
      stage = Stage::readRecord;
      if (state.inputFile.atEnd()) return;
      const std::string_view inRecord = state.inputFile.readRecord();
      counters.countIn(console);
      const StrippedRecord pieces = stripColumns<ByteColumns>(inRecord, state.columns);
      if (pieces.cut && state.viewEnabled) {
        stage = Stage::cutRecord;
        viewRecord(inRecord, pieces, state, console, services);
      }
      stage = Stage::writeRecord;
      state.outputFile.writeRecord(pieces.left, pieces.right);
      counters.countOut(console);
    }
  } catch (...) {
    // One try around the whole loop, not one per step: the stage follows the
    // step in a variable.
    rethrowAtStage(stage);
  }
}

void countOnlyRecordsKept(RunState& state, TextConsole& console) {
  const std::optional<double> kept = state.outputFile.recordsKeptAfterFailure();
  if (!kept || *kept >= state.recordsOut) return;
  LiveCounters::redrawOut(console, state.recordsOut, *kept);
  state.recordsOut = *kept;
}

}  // namespace varnok
