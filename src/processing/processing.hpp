// Record processing: the removal rule, the read-cut-write loop, the viewer of
// cut records, the live counters and the closing summary.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/run_state.hpp"

namespace varnok {

namespace stages {
inline constexpr std::int32_t kRead = 2000;
inline constexpr std::int32_t kCut = 2700;
inline constexpr std::int32_t kViewQuestion = 3300;
inline constexpr std::int32_t kEmptyPieces = 3700;
inline constexpr std::int32_t kWrite = 3800;
}  // namespace stages

// The record without the columns of the range, as two pieces of it: the bytes
// in front of beginColumn and those behind endColumn. A record shorter than
// endColumn is not cut: it is all in `left`.
struct StrippedRecord {
  std::string_view left;
  std::string_view right;
  bool cut = false;
};

StrippedRecord stripColumns(std::string_view record, ColumnRange columns);

// Copies every record of the input file to the output file, cut; returns at the
// end of the input.
void runRecordLoop(RunState& state, TextConsole& console, RunServices& services);

void viewRecord(RunState& state, TextConsole& console, RunServices& services);

void countRecordIn(RunState& state, TextConsole& console);
void countRecordOut(RunState& state, TextConsole& console);
void showSummary(RunState& state, TextConsole& console, RunServices& services);

}  // namespace varnok
