#include "base/failure.hpp"
#include "processing/processing.hpp"
#include "processing/record_batch.hpp"

namespace varnok {

void runRecordLoop(RunState& state, TextConsole& console, RunServices& services) {
  Stage stage = Stage::readRecord;
  try {
    for (;;) {
      // The viewer must see each cut record, so with viewing on a batch stops at one.
      const CopiedRecords batch =
          copyUsualRecords(state.inputFile.unreadInput(), state.outputFile.outputSpace(),
                           state.outputFile.outputRoom(), state.columns, state.viewEnabled);
      if (batch.records != 0) {
        state.inputFile.skipInput(batch.consumed);
        state.outputFile.wroteIntoSpace(batch.produced);
        state.inRecord = batch.lastRecord;
        state.recordLength = static_cast<std::int16_t>(batch.lastRecord.size());
        countRecordsThrough(state, console, batch.records);
        console.poll(batch.records);
        continue;
      }
      console.poll();
      stage = Stage::readRecord;
      if (state.inputFile.atEnd()) return;
      state.inRecord = state.inputFile.readRecord();
      countRecordIn(state, console);
      state.recordLength = static_cast<std::int16_t>(state.inRecord.size());
      const StrippedRecord pieces = stripColumns(state.inRecord, state.columns);
      if (pieces.cut && state.viewEnabled) {
        stage = Stage::cutRecord;
        state.outRecord.assign(pieces.left);
        state.outRecord.append(pieces.right);
        viewRecord(state, console, services);
      }
      stage = Stage::writeRecord;
      state.outputFile.writeRecord(pieces.left, pieces.right);
      countRecordOut(state, console);
    }
  } catch (Failure& failure) {
    if (failure.stage == Stage::none) failure.stage = stage;
    throw;
  }
}

}  // namespace varnok
