#include "run/command_copy.hpp"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/failure.hpp"
#include "base/signals.hpp"
#include "base/write_all.hpp"
#include "console/front_end.hpp"
#include "console/text_console.hpp"
#include "files/console_device.hpp"
#include "processing/processing.hpp"
#include "run/command_input.hpp"
#include "run/messages.hpp"
#include "run/progress_line.hpp"

namespace varnok {

namespace {

// No screen and no keys: the counters and the summary go to a screen nobody
// sees; the loop's polls still let a signal through, and bring the progress
// line up to date when there is one.
class QuietFrontEnd final : public FrontEnd {
 public:
  void showProgress(ProgressLine& line, const SequentialFile& input) {
    progress_ = &line;
    input_ = &input;
  }
  bool monochrome() const override { return false; }
  Key waitForKey(const Screen&) override { throw Interruption{Interruption::Cause::inputEnded}; }
  void poll(const Screen&) override {
    throwIfSignalled();
    if (progress_ != nullptr) progress_->update(input_->bytesRead());
  }
  void discardTypedAhead() override {}
  void bell() override {}
  void pauseBriefly() override {}
  bool isConsole() const override { return false; }
  int finish(const Screen&) override { return 0; }

 private:
  ProgressLine* progress_ = nullptr;
  const SequentialFile* input_ = nullptr;
};

// Told of the input's reads as the console devices are: each brings the
// progress line up to date too, so that a slow pipe, which may never give
// 1024 records between two polls of the loop, still shows its line from the
// first second. A command-line name is never a device word, so no device is
// opened on it.
class ReadsShowProgress final : public ConsoleDevice {
 public:
  explicit ReadsShowProgress(QuietFrontEnd& quiet, const Screen& screen)
      : quiet_(quiet), screen_(screen) {}
  std::uint8_t readKeyByte() override { throw std::logic_error("no keyboard on the command line"); }
  void showRecord(std::string_view) override {
    throw std::logic_error("no screen on the command line");
  }
  void betweenChunks() override { quiet_.poll(screen_); }

 private:
  QuietFrontEnd& quiet_;
  const Screen& screen_;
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

// The reader of the output went away: the filter's end, as for the system's
// own filters, which SIGPIPE ends without a word.
bool readerLeft(const Failure& failure) {
  return failure.systemError == EPIPE;
}

// What failed: the input for its open and its reading, the output otherwise.
void reportFailure(const CommandLine& line, const Failure& failure) {
  const bool input = failure.stage == Stage::openInput || failure.stage == Stage::readRecord;
  const NamedFile file = input ? NamedFile{line.inputName, "standard input"}
                               : NamedFile{line.outputName, "standard output"};
  sayOnStandardError(failureLine(failure), file);
}

// A record too long that held 10s is most likely a file of lines ended by 10
// alone, which --lf reads.
void reportLineFeedHint(const CommandLine& line, const Failure& failure, const RunState& state) {
  if (failure.failureNumber == failures::kRecordTooLong && line.lineEnds != LineEnds::lf &&
      state.inputFile.tooLongRecordHeldLineFeed()) {
    sayOnStandardError("lines that end with LF alone make one record; try --lf");
  }
}

// Closes both files when the copy ended early; a failure of that is reported
// too (but for a reader that went away: that was said), and a signal changes
// nothing more.
void closeAfterAnEnd(const CommandLine& line, RunState& state) {
  try {
    closeAllFiles(state.inputFile, state.outputFile);
  } catch (const Failure& closing) {
    if (!readerLeft(closing)) reportFailure(line, Failure{closing.failureNumber, Stage::closeAll});
  } catch (const Interruption&) {
  }
}

// The three summary lines, as the screen shows them (without the blank a
// number ends with). Gives false when they could not be written.
bool writeSummary(const RunState& state, ClosedStreams closed) {
  if (closed.includes(STDERR_FILENO)) return false;
  std::string text;
  for (std::string row : summaryLines(state.recordsIn, state.recordsOut)) {
    row.erase(row.find_last_not_of(' ') + 1);
    text += row + '\n';
  }
  return writeAllText(STDERR_FILENO, text) == 0;
}

}  // namespace

int runCommandCopy(const CommandLine& line, const OwnStreams& own, ClosedStreams closed) {
  QuietFrontEnd quiet;
  TextConsole console(quiet);
  RunState state;
  state.ownStreams = own;
  state.columns = line.columns;
  state.framing = copyRulesOf(line).framing;
  state.columnUnit = line.columnUnit;
  // Fixed-length records: every byte of the input is data, and the output
  // gets no line ends.
  const LineEnds ends = state.framing.filesLineEnds();
  const RecordEnd written = line.recordLength != 0 ? RecordEnd::none : recordEndFor(ends);
  CopyServices services(state);
  ReadsShowProgress reads(quiet, console.screen());
  std::optional<ProgressLine> progress;
  std::uint64_t readInAll = 0;  // kept for the input's close
  // A copy ended early says so on its last line.
  const auto endProgress = [&] {
    if (progress) {
      progress->end(state.inputFile.isOpen() ? state.inputFile.bytesRead() : readInAll, true);
    }
  };
  // Asked for, the summary comes however the copy ended once it began (a
  // file refused at its open copied nothing to sum up), after the output is
  // closed, and counts the records the output holds.
  bool begun = false;
  const auto summarise = [&](int status) {
    if (!line.summary || !begun) return status;
    countOnlyRecordsKept(state, console);
    return !writeSummary(state, closed) && status == 0 ? 1 : status;
  };
  try {
    atStage(Stage::openInput, [&] { openInputOf(line, state.inputFile, ends, &reads); });
    atStage(Stage::openOutput, [&] {
      if (line.outputName == "-") {
        state.outputFile.openStandardOutput(state.inputFile, written);
      } else {
        state.outputFile.openForWriting(line.outputName, state.inputFile, state.ownStreams, nullptr,
                                        written, NameRules::exact);
      }
      state.outputFile.beginWriting();
    });
    // Only for a person watching: never into a file or a pipe.
    if (line.progress && ::isatty(STDERR_FILENO) == 1) {
      catchWindowChange();
      progress.emplace(STDERR_FILENO, state.inputFile.sizeToRead());
      quiet.showProgress(*progress, state.inputFile);
    }
    begun = true;
    runRecordLoop(state, console, services);
    readInAll = state.inputFile.bytesRead();
    services.closeAll();
    if (progress) progress->end(readInAll, false);
  } catch (const Failure& failure) {
    // The failure's line stands on a line of its own.
    endProgress();
    const bool quietly = readerLeft(failure);
    if (!quietly) {
      reportFailure(line, failure);
      reportLineFeedHint(line, failure, state);
    }
    closeAfterAnEnd(line, state);
    return summarise(quietly ? statusAfterSignal(SIGPIPE) : 1);
  } catch (const Interruption& interruption) {
    endProgress();
    closeAfterAnEnd(line, state);
    return summarise(statusAfterSignal(interruption.signalNumber));
  }
  // A summary asked for and lost is a report lost: no success.
  const int status = summarise(0);
  if (state.lineFeedsInData != 0) sayOnStandardError(lineFeedsAsDataNotice(state.lineFeedsInData));
  if (state.recordsSplittingCharacters != 0.0) {
    sayOnStandardError(
        splitCharactersNotice(state.recordsSplittingCharacters, state.firstSplittingRecord));
  }
  return status;
}

}  // namespace varnok
