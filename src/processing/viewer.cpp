// The viewer: a cut record before and after the cut, and the question whether
// to go on viewing.
#include <string>

#include "base/control_bytes.hpp"
#include "base/failure.hpp"
#include "processing/processing.hpp"
#include "state/screen_layout.hpp"

namespace varnok {

namespace {
constexpr std::string_view kViewQuestion = " View next record too?  (Y/N) ";
constexpr std::string_view kFiftyBlanks = "                                                  ";
static_assert(kViewQuestion.size() == 30 && kFiftyBlanks.size() == 50);
}  // namespace

void viewRecord(std::string_view inRecord, const StrippedRecord& cut, RunState& state,
                TextConsole& console, RunServices& services) {
  atStage(Stage::cutRecord, [&] {
    // One text, not two pieces: the screen starts a text that does not fit
    // on the rest of the row on the next row, as a whole.
    std::string outRecord(cut.left);
    outRecord.append(cut.right);
    // Under --utf8 a record is data shown as characters, one to a cell, so
    // that its columns stand under the ruler's; as bytes, its control bytes
    // act.
    const auto write = [&](std::string_view record) {
      if (state.columnUnit == ColumnUnit::character) {
        console.writeCharacters(record);
      } else {
        console.writeText(record);
      }
    };
    services.clearWorkArea();
    console.placeCursor(layout::kRecordReadRow, 1);
    write(inRecord);
    console.placeCursor(layout::kRecordWrittenRow, 1);
    write(outRecord);
  });
  atStage(Stage::viewerQuestion, [&] {
    std::uint8_t answer;
    do {
      console.placeCursor(layout::kViewQuestionRow, 1);
      console.writeText(kFiftyBlanks);
      console.placeCursor(layout::kViewQuestionRow, 1);
      console.writeText(kViewQuestion, true);
      answer = console.readKey();
    } while (answer == bytes::kEnter);
    if (answer == 'Q' || answer == 'q') services.endProgram();
    if (answer == 'R' || answer == 'r') services.restartRun(Stage::viewerQuestion);
    if (answer != 'Y' && answer != 'y') state.viewEnabled = false;
    if (!state.viewEnabled) eraseRuler(console);
    services.clearWorkArea();
  });
}

}  // namespace varnok
