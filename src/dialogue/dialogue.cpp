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

// The steps in their order, each under the stage that a failure in it is
// reported with.
class Dialogue {
 public:
  Dialogue(RunState& state, TextConsole& console, RunServices& services)
      : state_(state), console_(console), services_(services) {}

  void askInputFile() {
    atStage(Stage::inputName,
            [&] { state_.inputFileName = askText(layout::kInputNameRow, kInputPrompt); });
    atStage(Stage::openInput, [&] {
      state_.inputFile.close();
      state_.inputFile.openForReading(state_.inputFileName, services_.consoleDevice(),
                                      state_.framing.filesLineEnds());
    });
  }

  // The output file is opened only once its name differs from the input's, so
  // a file named twice is never opened for writing.
  void askOutputFile() {
    atStage(Stage::outputName, [&] {
      for (;;) {
        state_.outputFileName = askText(layout::kOutputNameRow, kOutputPrompt);
        // Compared as typed; the same file under another name is refused when
        // the output opens.
        if (state_.outputFileName != state_.inputFileName) return;
        complain(kSameNames);
      }
    });
    atStage(Stage::openOutput, [&] {
      state_.outputFile.close();
      const RecordFraming framing = state_.framing;
      state_.outputFile.openForWriting(
          state_.outputFileName, state_.inputFile, state_.ownStreams, services_.consoleDevice(),
          framing.recordLength != 0 ? RecordEnd::none : recordEndFor(framing.lineEnds));
    });
  }

  void askColumnsAndView() {
    atStage(Stage::columnQuestions, [&] {
      askColumns();
      const std::string viewAnswer = promptText(console_, kViewPrompt, false);
      if (viewAnswer == "Y" || viewAnswer == "y") state_.viewEnabled = true;
    });
  }

  // Q and R leave through run control; the empty answer starts the copy.
  void askGoAhead() {
    atStage(Stage::goAheadQuestion, [&] {
      for (;;) {
        const std::string answer = promptText(console_, kProceedPrompt, true);
        if (answer == "Q" || answer == "q") services_.endProgram();
        if (answer == "R" || answer == "r") services_.restartRun(Stage::goAheadQuestion);
        if (answer.empty()) break;
      }
      state_.outputFile.beginWriting();
    });
  }

 private:
  // A bad ending column brings the beginning column's question back too.
  void askColumns() {
    ColumnRange& columns = state_.columns;
    for (;;) {
      columns.beginColumn = askInteger(layout::kBeginColumnRow, kBeginPrompt);
      if (!isColumn(columns.beginColumn)) {
        complain(kBadBegin);
        continue;
      }
      columns.endColumn = askInteger(layout::kEndColumnRow, kEndPrompt);
      if (isColumnRange(columns)) return;
      complain(kBadEnd);
    }
  }

  // A question on its own row, erased before it is asked.
  std::string askText(int row, std::string_view prompt) {
    eraseRow(row);
    return promptText(console_, prompt, false);
  }
  std::int16_t askInteger(int row, std::string_view prompt) {
    eraseRow(row);
    return promptInteger(console_, prompt, false);
  }

  void eraseRow(int row) {
    console_.placeCursor(row, 1);
    console_.writeText(kBlankLine);
    console_.placeCursor(row, 1);
  }

  // The message goes on the row below the answer that caused it.
  void complain(std::string_view message) {
    console_.bell();
    console_.writeText(message, true);
  }

  RunState& state_;
  TextConsole& console_;
  RunServices& services_;
};

}  // namespace

void runDialogue(RunState& state, TextConsole& console, RunServices& services, Stage startStage) {
  Dialogue dialogue(state, console, services);
  if (startStage == Stage::inputName) dialogue.askInputFile();
  dialogue.askOutputFile();
  dialogue.askColumnsAndView();
  dialogue.askGoAhead();
}

}  // namespace varnok
