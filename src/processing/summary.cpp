// The three summary lines that end a run.
#include "base/failure.hpp"
#include "console/number_format.hpp"
#include "processing/processing.hpp"

namespace varnok {

void showSummary(RunState& state, TextConsole& console, RunServices& services) {
  services.closeAll();
  services.clearWorkArea();
  atStage(Stage::writeRecord, [&] {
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
