#include "console/failure.hpp"
#include "console/number_format.hpp"
#include "processing/processing.hpp"

namespace varnok {

namespace {
constexpr int kCounterColumn = 48;
}

namespace {
// Writes the counter on `row`. While nothing else has touched the screen since
// the counters were last drawn, only the digits that changed are written: the
// cells, their colours and the cursor end as a full redraw leaves them.
void drawCounter(RunState& state, TextConsole& console, int row, const GroupedCount& count,
                 std::size_t firstChanged, bool& shown) {
  if (console.changeCount() != state.countersDrawnAt) {
    state.recordsInShown = false;
    state.recordsOutShown = false;
  }
  const std::size_t from = shown ? firstChanged : 0;
  console.writePlainAt(row, kCounterColumn + static_cast<int>(from), count.text().substr(from));
  shown = true;
  state.countersDrawnAt = console.changeCount();
}
}  // namespace

void countRecordIn(RunState& state, TextConsole& console) {
  state.recordsIn += 1.0;
  drawCounter(state, console, 5, state.recordsInText, state.recordsInText.increment(),
              state.recordsInShown);
}

void countRecordOut(RunState& state, TextConsole& console) {
  state.recordsOut += 1.0;
  drawCounter(state, console, 6, state.recordsOutText, state.recordsOutText.increment(),
              state.recordsOutShown);
}

void showSummary(RunState& state, TextConsole& console, RunServices& services) {
  services.closeAll();
  services.clearWorkArea();
  atStage(stages::kWrite, [&] {
    console.placeCursor(24, 1);
    console.writeText(kBlankLine);
    console.placeCursor(18, 1);
    console.writeText(" RECORDS IN       : ");
    console.writeText(formatPlain(state.recordsIn), true);
    console.writeText(" RECORDS OUT      : ");
    console.writeText(formatPlain(state.recordsOut), true);
    state.recordsDropped = state.recordsIn - state.recordsOut;
    console.writeText(" RECORDS DROPPED  : ");
    console.writeText(formatPlain(state.recordsDropped), true);
  });
}

}  // namespace varnok
