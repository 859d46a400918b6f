#include "run/command_copy.hpp"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "base/failure.hpp"
#include "base/signals.hpp"
#include "console/front_end.hpp"
#include "console/text_console.hpp"
#include "processing/processing.hpp"

namespace varnok {

namespace {

// No screen and no keys: the counters and the summary go to a screen nobody
// sees; the loop's polls still let a signal through.
class QuietFrontEnd final : public FrontEnd {
 public:
  bool monochrome() const override { return false; }
  Key waitForKey(const Screen&) override { throw Interruption{Interruption::Cause::inputEnded}; }
  void poll(const Screen&) override { throwIfSignalled(); }
  void discardTypedAhead() override {}
  void bell() override {}
  void pauseBriefly() override {}
  bool isConsole() const override { return false; }
  int finish(const Screen&) override { return 0; }
};

class CopyServices final : public RunServices {
 public:
  explicit CopyServices(RunState& state) : state_(state) {}
  // Only the viewer and the go-ahead question ask for these, and neither runs.
  [[noreturn]] void endProgram() override { throw std::logic_error("no dialogue to end"); }
  [[noreturn]] void restartRun(Stage) override { throw std::logic_error("no dialogue to restart"); }
  void closeAll() override {
    atStage(Stage::closeAll, [&] { closeAllFiles(state_.inputFile, state_.outputFile); });
  }
  void clearWorkArea() override {}
  ConsoleDevice* consoleDevice() override { return nullptr; }

 private:
  RunState& state_;
};

std::string shownName(const std::string& name, const char* standard) {
  return name == "-" ? standard : name;
}

// What failed: the input for its open and its reading, the output otherwise.
void reportFailure(const CommandLine& line, const Failure& failure) {
  const bool input = failure.stage == Stage::openInput || failure.stage == Stage::readRecord;
  const std::string name = input ? shownName(line.inputName, "standard input")
                                 : shownName(line.outputName, "standard output");
  std::fprintf(stderr, "varnok: %s: %.*s (error %d)\n", name.c_str(),
               static_cast<int>(failureText(failure.failureNumber).size()),
               failureText(failure.failureNumber).data(), failure.failureNumber);
}

// A record too long that held 10s is most likely a file of lines ended by 10
// alone, which --lf reads.
void reportLineFeedHint(const CommandLine& line, const Failure& failure, const RunState& state) {
  if (failure.failureNumber == failures::kRecordTooLong && line.lineEnds != LineEnds::lf &&
      state.inputFile.tooLongRecordHeldLineFeed()) {
    std::fputs("varnok: lines that end with LF alone make one record; try --lf\n", stderr);
  }
}

// Closes both files when the copy ended early; a failure of that is reported
// too, and a signal changes nothing more.
void closeAfterAnEnd(const CommandLine& line, RunState& state) {
  try {
    closeAllFiles(state.inputFile, state.outputFile);
  } catch (const Failure& closing) {
    reportFailure(line, Failure{closing.failureNumber, Stage::closeAll});
  } catch (const Interruption&) {
  }
}

}  // namespace

int runCommandCopy(const CommandLine& line) {
  QuietFrontEnd quiet;
  TextConsole console(quiet);
  RunState state;
  state.columns = line.columns;
  state.lineEnds = line.lineEnds;
  CopyServices services(state);
  try {
    atStage(Stage::openInput, [&] {
      if (line.inputName == "-") {
        state.inputFile.openStandardInput(state.lineEnds);
      } else {
        state.inputFile.openForReading(line.inputName, nullptr, state.lineEnds);
      }
    });
    atStage(Stage::openOutput, [&] {
      if (line.outputName == "-") {
        state.outputFile.openStandardOutput(state.inputFile, state.lineEnds);
      } else {
        state.outputFile.openForWriting(line.outputName, state.inputFile, nullptr, state.lineEnds);
      }
      state.outputFile.beginWriting();
    });
    runRecordLoop(state, console, services);
    services.closeAll();
  } catch (const Failure& failure) {
    reportFailure(line, failure);
    reportLineFeedHint(line, failure, state);
    closeAfterAnEnd(line, state);
    return 1;
  } catch (const Interruption& interruption) {
    closeAfterAnEnd(line, state);
    return statusAfterSignal(interruption.signalNumber);
  }
  if (line.summary) {
    // As the screen shows them, without the blank a number ends with.
    for (std::string text : summaryLines(state.recordsIn, state.recordsOut)) {
      text.erase(text.find_last_not_of(' ') + 1);
      std::fprintf(stderr, "%s\n", text.c_str());
    }
  }
  return 0;
}

}  // namespace varnok
