#include "dialogue/dialogue.hpp"

#include "base/failure.hpp"
#include "dialogue/line_entry.hpp"
#include "state/screen_layout.hpp"

namespace varnok {

namespace {
constexpr std::string_view kInputPrompt = "INPUT FILE NAME             : ";
constexpr std::string_view kOutputPrompt = "OUTPUT FILE NAME            : ";
constexpr std::string_view kBeginPrompt = "BEGINNING COLUMN TO OMIT    : ";
constexpr std::string_view kEndPrompt = "ENDING    COLUMN TO OMIT    : ";
constexpr std::string_view kViewPrompt = "WISH TO VIEW PROCESS? (Y/N) : ";
constexpr std::string_view kProceedPrompt = "Enter  (Q)uit,  (R)estart,  <CR> to proceed  : ";
constexpr std::string_view kSameNames = " Must be different names!";
constexpr std::string_view kBadBegin = " Must be 1 - 255 !";
constexpr std::string_view kBadEnd = " Must be 1 - 255 and > begin column !";

void eraseRow(TextConsole& console, int row) {
  console.placeCursor(row, 1);
  console.writeText(kBlankLine);
  console.placeCursor(row, 1);
}
}  // namespace

void runDialogue(RunState& state, TextConsole& console, RunServices& services, Stage startStage) {
  if (startStage == Stage::inputName) {
    atStage(Stage::inputName, [&] {
      eraseRow(console, layout::kInputNameRow);
      state.inputFileName = promptText(console, kInputPrompt, false);
    });
    atStage(Stage::openInput, [&] {
      state.inputFile.close();
      state.inputFile.openForReading(state.inputFileName, services.consoleDevice());
    });
  }

  for (;;) {
    bool differ = false;
    atStage(Stage::outputName, [&] {
      eraseRow(console, layout::kOutputNameRow);
      state.outputFileName = promptText(console, kOutputPrompt, false);
      // Compared as typed; the same file under another name is refused when
      // the output opens.
      differ = state.outputFileName != state.inputFileName;
      if (!differ) {
        console.bell();
        console.writeText(kSameNames, true);
      }
    });
    if (differ) break;
  }
  atStage(Stage::openOutput, [&] {
    state.outputFile.close();
    state.outputFile.openForWriting(state.outputFileName, state.inputFile,
                                    services.consoleDevice());
  });

  atStage(Stage::columnQuestions, [&] {
    for (;;) {
      eraseRow(console, layout::kBeginColumnRow);
      state.columns.beginColumn = promptInteger(console, kBeginPrompt, false);
      if (!isColumn(state.columns.beginColumn)) {
        console.bell();
        console.writeText(kBadBegin, true);
        continue;
      }
      eraseRow(console, layout::kEndColumnRow);
      state.columns.endColumn = promptInteger(console, kEndPrompt, false);
      if (!isColumnRange(state.columns)) {
        console.bell();
        console.writeText(kBadEnd, true);
        continue;
      }
      break;
    }
    const std::string viewAnswer = promptText(console, kViewPrompt, false);
    if (viewAnswer == "Y" || viewAnswer == "y") state.viewEnabled = true;
  });

  atStage(Stage::goAheadQuestion, [&] {
    for (;;) {
      const std::string answer = promptText(console, kProceedPrompt, true);
      if (answer == "Q" || answer == "q") services.endProgram();
      if (answer == "R" || answer == "r") services.restartRun(Stage::goAheadQuestion);
      if (answer.empty()) {
        state.outputFile.beginWriting();
        return;
      }
    }
  });
}

}  // namespace varnok
