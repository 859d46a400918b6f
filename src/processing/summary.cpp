// The three summary lines that end a run.
#include "base/failure.hpp"
#include "console/number_format.hpp"
#include "processing/processing.hpp"
#include "state/screen_layout.hpp"

namespace varnok {

// Shared by the screen summary and the command-line copy, which trims the blanks at the end of
// each row.
std::array<std::string, 3> summaryLines(double recordsIn, double recordsOut) {
  // The third figure is derived, not counted: 10 in and 7 out give 3 dropped.
  return {" RECORDS IN       : " + formatPlain(recordsIn),
          " RECORDS OUT      : " + formatPlain(recordsOut),
          " RECORDS DROPPED  : " + formatPlain(recordsIn - recordsOut)};
}

void showSummary(const RunState& state, TextConsole& console, RunServices& services) {
  services.clearWorkArea();
  // The work area is cleared before this, outside the writeRecord stage.
  atStage(Stage::writeRecord, [&] {
    console.placeCursor(layout::kLastScrolledRow, 1);
    console.writeText(kBlankLine);
    console.placeCursor(layout::kSummaryRow, 1);
    for (const std::string& line : summaryLines(state.recordsIn, state.recordsOut)) {
      console.writeText(line, true);
    }
  });
}

}  // namespace varnok
