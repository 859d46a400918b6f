// Record processing: the removal rule, the read-cut-write loop, the viewer of
// cut records, the live counters and the closing summary.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/run_state.hpp"

namespace varnok {

// The record without the columns of the range, as two pieces of it: the bytes
// in front of beginColumn and those behind endColumn. A record shorter than
// endColumn is not cut: it is all in `left`.
struct StrippedRecord {
  std::string_view left;
  std::string_view right;
  bool cut = false;
};

inline StrippedRecord stripColumns(std::string_view record, ColumnRange columns) {
  const auto end = static_cast<std::size_t>(columns.endColumn);
  if (record.size() < end) return StrippedRecord{record, {}, false};
  const auto begin = static_cast<std::size_t>(columns.beginColumn);
  return StrippedRecord{record.substr(0, begin - 1), record.substr(end), true};
}

// Copies every record of the input file to the output file, cut; returns at the
// end of the input.
void runRecordLoop(RunState& state, TextConsole& console, RunServices& services);

void viewRecord(RunState& state, TextConsole& console, RunServices& services);

// The live counters on rows 5 and 6 from column 48, drawn for every record.
// While nothing else has touched the screen since the counters were last
// drawn, only the digits that changed are written: the cells, their colours
// and the cursor end as a full redraw leaves them. Inline: they run twice for
// every record.
inline void drawCounter(RunState& state, TextConsole& console, int row, const GroupedCount& count,
                        std::size_t firstChanged, bool& shown) {
  constexpr int kCounterColumn = 48;
  if (console.screen().changeCount() != state.countersDrawnAt) {
    state.recordsInShown = false;
    state.recordsOutShown = false;
  }
  const std::size_t from = shown ? firstChanged : 0;
  console.writePlainAt(row, kCounterColumn + static_cast<int>(from), count.text().substr(from));
  shown = true;
  state.countersDrawnAt = console.screen().changeCount();
}

inline void countRecordIn(RunState& state, TextConsole& console) {
  state.recordsIn += 1.0;
  drawCounter(state, console, 5, state.recordsInText, state.recordsInText.increment(),
              state.recordsInShown);
}

inline void countRecordOut(RunState& state, TextConsole& console) {
  state.recordsOut += 1.0;
  drawCounter(state, console, 6, state.recordsOutText, state.recordsOutText.increment(),
              state.recordsOutShown);
}
// Both counters after `records` records went through at once.
inline void countRecordsThrough(RunState& state, TextConsole& console, std::size_t records) {
  const auto count = static_cast<double>(records);
  state.recordsIn += count;
  state.recordsOut += count;
  state.recordsInText.advance(count);
  state.recordsOutText.advance(count);
  drawCounter(state, console, 5, state.recordsInText, 0, state.recordsInShown);
  drawCounter(state, console, 6, state.recordsOutText, 0, state.recordsOutShown);
}

void showSummary(RunState& state, TextConsole& console, RunServices& services);

}  // namespace varnok
