// The live counters on the name rows (see screen_layout.hpp): the records read
// and written, drawn for every record. They keep the counts in the run state (the
// summary reads them there) and their own texts. While nothing else has
// touched the screen since a counter was last drawn, only the digits that
// changed are written: the cells, their colours and the cursor end as a full
// redraw leaves them. Inline: they run twice for every record. A count
// only goes down after a failed write, to the records the output file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/number_format.hpp"
#include "console/text_console.hpp"
#include "processing/record_batch.hpp"
#include "state/run_state.hpp"
#include "state/screen_layout.hpp"

namespace varnok {

class LiveCounters {
 public:
  explicit LiveCounters(RunState& state)
      : state_(state), inText_(state.recordsIn), outText_(state.recordsOut) {}

  void countIn(TextConsole& console) {
    state_.recordsIn += 1.0;
    draw(console, kInRow, inText_, inText_.increment(), inShown_);
  }
  void countOut(TextConsole& console) {
    state_.recordsOut += 1.0;
    draw(console, kOutRow, outText_, outText_.increment(), outShown_);
  }
  // A batch copied straight into the output's space: the input it took is
  // passed over, the output holds its bytes, and both counts move at once.
  void takeBatch(TextConsole& console, const CopiedBatch& batch) {
    state_.inputFile.skipInput(batch.consumed);
    state_.outputFile.wroteIntoSpace(batch.produced, batch.records);
    state_.recordsTakenAtOnce += static_cast<double>(batch.recordsAtOnce);
    state_.lineFeedsInData += batch.lineFeedsInData;
    if (batch.recordsSplittingCharacters != 0) {
      countSplits(state_, static_cast<double>(batch.recordsSplittingCharacters),
                  state_.recordsIn + 1.0 + static_cast<double>(batch.firstSplittingRecord));
    }
    countThrough(console, batch.records);
    console.poll(batch.records);
  }

  // Records whose cut split a UTF-8 character, the first of them numbered.
  static void countSplits(RunState& state, double records, double first) {
    if (state.recordsSplittingCharacters == 0.0) state.firstSplittingRecord = first;
    state.recordsSplittingCharacters += records;
  }

  // The records-out counter drawn afresh for a count that went down, over the
  // whole width of the text it had; the cursor stays where it is.
  static void redrawOut(TextConsole& console, double before, double now) {
    const std::size_t width = formatGrouped(before).view().size();
    std::string text(formatGrouped(now).view());
    if (text.size() < width) text.resize(width, ' ');
    const Screen::CursorPosition cursor = console.screen().cursor();
    console.writePlainAt(kOutRow, kColumn, text);
    console.restoreCursor(cursor);
  }

 private:
  static constexpr int kInRow = layout::kRecordsInRow;
  static constexpr int kOutRow = layout::kRecordsOutRow;
  static constexpr int kColumn = layout::kCounterColumn;

  // Both counts after `records` records went through at once.
  void countThrough(TextConsole& console, std::size_t records) {
    const auto count = static_cast<double>(records);
    state_.recordsIn += count;
    state_.recordsOut += count;
    inText_.advance(count);
    outText_.advance(count);
    draw(console, kInRow, inText_, 0, inShown_);
    draw(console, kOutRow, outText_, 0, outShown_);
  }

  void draw(TextConsole& console, int row, const GroupedCount& count, std::size_t firstChanged,
            bool& shown) {
    if (console.screen().changeCount() != drawnAt_) {
      inShown_ = false;
      outShown_ = false;
    }
    const std::size_t from = shown ? firstChanged : 0;
    console.writePlainAt(row, kColumn + static_cast<int>(from), count.text().substr(from));
    shown = true;
    drawnAt_ = console.screen().changeCount();
  }

  RunState& state_;
  GroupedCount inText_;  // kept in step with state_.recordsIn
  GroupedCount outText_;
  // The screen's change count after the last counter was drawn, and whether
  // each counter's whole text still stands on the screen since then.
  std::uint64_t drawnAt_ = 0;
  bool inShown_ = false;
  bool outShown_ = false;
};

}  // namespace varnok
