// The read-cut-write loop: usual records in batches, everything else one by
// one, the viewer for each cut record when viewing is on. Built for each column
// unit; what frames the records is the batch's choice and the reading's below.
#include <algorithm>
#include <optional>
#include <string>

#include "base/failure.hpp"
#include "processing/fixed_length_records.hpp"
#include "processing/live_counters.hpp"
#include "processing/processing.hpp"
#include "processing/record_batch.hpp"

namespace varnok {

namespace {

// Records that end at line ends, one by one: the splitter's. By default the
// 10s they hold as data are counted.
class LineEndRecords {
 public:
  LineEndRecords(SequentialFile& input, RunState& state)
      : input_(input), state_(state), lineFeedsMayBeData_(state.framing.lineEnds != LineEnds::lf) {}
  bool atEnd() { return input_.atEnd(); }
  std::string_view next() {
    const std::string_view record = input_.readRecord();
    if (lineFeedsMayBeData_) state_.lineFeedsInData += lineFeedsIn(record);
    return record;
  }

 private:
  SequentialFile& input_;
  RunState& state_;
  const bool lineFeedsMayBeData_;
};

template <class Unit, class Records>
void copyRecords(RunState& state, TextConsole& console, RunServices& services, Records& records) {
  LiveCounters counters(state);
  Stage stage = Stage::readRecord;
  try {
    for (;;) {
      // The viewer must see each cut record, so with viewing on a batch stops at one.
      const CopiedBatch batch = copyUsualRecords<Unit>(
          state.inputFile.unreadInput(), state.outputFile.outputSpace(),
          state.outputFile.outputRoom(), state.columns, state.viewEnabled, state.framing);
      if (batch.records != 0) {
        counters.takeBatch(console, batch);
        continue;
      }
      console.poll();
      stage = Stage::readRecord;
      if (records.atEnd()) return;
      const std::string_view inRecord = records.next();
      counters.countIn(console);
      const StrippedRecord pieces = stripColumns<Unit>(inRecord, state.columns);
      // Records of fixed length hold any bytes: no lines of text to watch.
      if constexpr (Unit::kCutsMaySplitCharacters) {
        if (pieces.cut && state.framing.recordLength == 0 &&
            cutSplitsCharacter(inRecord, pieces.left.size(),
                               inRecord.size() - pieces.right.size())) {
          LiveCounters::countSplits(state, 1.0, state.recordsIn);
        }
      }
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

// The framing of the records read one by one, chosen once for the loop.
template <class Unit>
void copyRecordsOfFraming(RunState& state, TextConsole& console, RunServices& services) {
  if (state.framing.recordLength != 0) {
    FixedLengthRecords records(state.inputFile,
                               static_cast<std::size_t>(state.framing.recordLength));
    copyRecords<Unit>(state, console, services, records);
  } else {
    LineEndRecords records(state.inputFile, state);
    copyRecords<Unit>(state, console, services, records);
  }
}

}  // namespace

void runRecordLoop(RunState& state, TextConsole& console, RunServices& services) {
  switch (state.columnUnit) {
    case ColumnUnit::byte:
      copyRecordsOfFraming<ByteColumns>(state, console, services);
      return;
    case ColumnUnit::character:
      copyRecordsOfFraming<Utf8Columns>(state, console, services);
      return;
  }
}

void countOnlyRecordsKept(RunState& state, TextConsole& console) {
  const std::optional<double> kept = state.outputFile.recordsKeptAfterFailure();
  if (!kept || *kept >= state.recordsOut) return;
  LiveCounters::redrawOut(console, state.recordsOut, *kept);
  state.recordsOut = *kept;
}

}  // namespace varnok
