#include "console/failure.hpp"
#include "processing/processing.hpp"

namespace varnok {

void runRecordLoop(RunState& state, TextConsole& console, RunServices& services) {
  std::int32_t stage = stages::kRead;
  try {
    for (;;) {
      console.poll();
      stage = stages::kRead;
      if (state.inputFile.atEnd()) return;
      state.inRecord = state.inputFile.readRecord();
      countRecordIn(state, console);
      state.recordLength = static_cast<std::int16_t>(state.inRecord.size());
      const StrippedRecord pieces = stripColumns(state.inRecord, state.columns);
      if (pieces.cut && state.viewEnabled) {
        stage = stages::kCut;
        state.outRecord.assign(pieces.left);
        state.outRecord.append(pieces.right);
        viewRecord(state, console, services);
      }
      stage = stages::kWrite;
      state.outputFile.writeRecord(pieces.left, pieces.right);
      countRecordOut(state, console);
    }
  } catch (Failure& failure) {
    if (failure.stage == kNoStage) failure.stage = stage;
    throw;
  }
}

}  // namespace varnok
