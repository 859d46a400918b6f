// Record processing: the removal rule, the read-cut-write loop, the viewer of
// cut records and the closing summary.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "processing/column_units.hpp"
#include "state/run_state.hpp"

namespace varnok {

// Copies every record of the input file to the output file, cut; returns at the
// end of the input.
void runRecordLoop(RunState& state, TextConsole& console, RunServices& services);

// After a failed write: the records-out count becomes the records the output
// file holds (those cut back with the failure are not counted), and its
// counter on the screen says so. Nothing happens while no write failed.
void countOnlyRecordsKept(RunState& state, TextConsole& console);

// Shows a record before (`inRecord`) and after the cut (`cut`, what
// stripColumns kept of it) and asks whether to go on viewing.
void viewRecord(std::string_view inRecord, const StrippedRecord& cut, RunState& state,
                TextConsole& console, RunServices& services);

// The column ruler over the viewed records, when watching and where it fits;
// and its erasing when watching ends.
void showRuler(const RunState& state, TextConsole& console, const DisplayProfile& profile);
void eraseRuler(TextConsole& console);

// The three lines that end a run, from its counts.
std::array<std::string, 3> summaryLines(double recordsIn, double recordsOut);

// Shows the summary of the run state's counts (the files are closed first by
// the caller: a failure of the close is no summary's).
void showSummary(const RunState& state, TextConsole& console, RunServices& services);

}  // namespace varnok
