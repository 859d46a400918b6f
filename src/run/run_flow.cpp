// The ways out of a run, and the status each gives:
//
//   way out                                     how                     status
//   the summary shown, Q or q at a question     endProgram -> leave     0
//   R or r at a question                        restartRun              (a new run)
//   Ctrl+C typed during an answer               endInterrupted          0
//   Ctrl+C typed during the copy (" *Break*")   endInterrupted          130
//   key input at its end (headless)             endInterrupted          1
//   a termination signal N                      endInterrupted          128 + N
//   a failure the error trap reports            runErrorTrap -> leave   1
//   a failure the trap cannot take              deliver                 1
//   a failure while closing for any of these    closeForEnd             1
//   a signal while closing for any of these     closeForEnd             128 + N
//   no memory even for the reports              runProgram              1
//
// Every way out closes both files once, in closeForEnd; a failure there gets
// the fatal report, which closes again ignoring failures, and the status 1.
// (R closes them itself, under its question's stage; a failure of that is
// reported by the error trap.)
// No way out calls another: each ends by throwing ProgramEnd (to runProgram)
// or RestartRequest (to runProgram, which starts afresh).
#include "run/run_flow.hpp"

#include <algorithm>
#include <csignal>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/signals.hpp"
#include "console/screen.hpp"
#include "dialogue/dialogue.hpp"
#include "processing/processing.hpp"
#include "run/messages.hpp"
#include "state/screen_layout.hpp"

namespace varnok {

namespace {

constexpr std::string_view kTitle = "VARNOK  Ver. " VARNOK_VERSION;
constexpr std::string_view kNotice =
    "Every answer ends with Enter; Ctrl+C during an answer ends the program.";
constexpr std::string_view kDescription = "Removes range of columns: separate output file.";

// The record rule and the column unit in force where they are not the usual
// ones (records ended by 13, or 13 and 10; columns of a byte), as the command
// line gave them.
std::string recordRuleText(CopyRules rules) {
  const RecordFraming framing = rules.framing;
  const bool characters = rules.columnUnit == ColumnUnit::character;
  std::string words;
  std::string options;
  if (framing.recordLength != 0) {
    const std::string length = std::to_string(framing.recordLength);
    // With the unit too, the row has no room for the line ends.
    words = "Records of " + length + " bytes" + (characters ? "" : ", no line ends");
    options = "--record-length " + length;
  } else if (framing.lineEnds == LineEnds::lf) {
    words = "Records end at LF";
    options = "--lf";
  }
  if (!characters) return words.empty() ? words : words + " (" + options + ")";
  options += options.empty() ? "--utf8" : " --utf8";
  if (words.empty()) return "Columns count UTF-8 characters (" + options + ")";
  const std::string text = words + ", columns count UTF-8 characters (" + options + ")";
  // A row of the screen, less its last column.
  if (text.size() < kBlankLine.size()) return text;
  return words + ", UTF-8 characters (" + options + ")";
}
}  // namespace

int RunFlow::runProgram() {
  for (;;) {
    try {
      startProgram();
      runPhases();
    } catch (const RestartRequest&) {
      continue;
    } catch (const ProgramEnd& end) {
      return end.status;
    } catch (const std::bad_alloc&) {
      // Out of memory outside every step, even in the reports: the last resort.
      try {
        fatalReport(Failure{failures::kOutOfMemory, Stage::startUp}, true);
      } catch (...) {
      }
      return 1;
    }
  }
}

void RunFlow::startProgram() {
  const DisplayKind kind =
      console_.frontEnd().monochrome() ? DisplayKind::monochrome : DisplayKind::colour;
  failureState_ = FailureState{};
  failureState_.trapArmed = true;
  state_ = std::make_unique<RunState>();
  state_->ownStreams = ownStreams_;
  state_->framing = rules_.framing;
  state_->columnUnit = rules_.columnUnit;
  displayKind_ = kind;
  profile_ = profileFor(kind);
}

void RunFlow::titleBlock() {
  console_.clearScreen();
  console_.setColours(profile_.titleColours);
  console_.writeText(kTitle);
  console_.setColours(profile_.startColours);
  console_.placeCursor(layout::kNoticeRow, 1);
  console_.writeText(kNotice, true);
  console_.placeCursor(layout::kDescriptionRow, 1);
  console_.writeText(kDescription, true);
  const std::string rule = recordRuleText(rules_);
  if (!rule.empty()) {
    console_.placeCursor(layout::kRecordRuleRow, 1);
    console_.writeText(rule, true);
  }
}

void RunFlow::runPhases() {
  Stage resume = Stage::titleBlock;
  for (;;) {
    try {
      if (resume == Stage::titleBlock) {
        atStage(Stage::titleBlock, [&] { titleBlock(); });
        resume = Stage::inputName;
      }
      runDialogue(*state_, console_, *this, resume);
      atStage(Stage::goAheadQuestion, [&] { showRuler(*state_, console_, profile_); });
      copyRecords();
      closeAll();
      showSummary(*state_, console_, *this);
      showAfterSummary();
      leave(0, Stage::programEnd);
    } catch (const Failure& failure) {
      resume = deliver(failure);
    } catch (const std::bad_alloc&) {
      resume = deliver(Failure{failures::kOutOfMemory, Stage::none});
    } catch (const Interruption& interruption) {
      endInterrupted(interruption);
    }
  }
}

namespace {

// `words` as rows of at most `width` bytes, broken at blanks.
std::vector<std::string> rowsOf(std::string_view words, std::size_t width) {
  std::vector<std::string> rows;
  while (!words.empty()) {
    std::size_t take = words.size();
    if (take > width) {
      const std::size_t blank = words.substr(0, width + 1).rfind(' ');
      take = blank == std::string_view::npos || blank == 0 ? width : blank;
    }
    rows.emplace_back(words.substr(0, take));
    words.remove_prefix(take);
    while (!words.empty() && words.front() == ' ') words.remove_prefix(1);
  }
  return rows;
}

}  // namespace

void RunFlow::showAfterSummary() {
  std::vector<std::string> notices;
  if (state_->lineFeedsInData != 0) {
    notices.push_back(lineFeedsAsDataNotice(state_->lineFeedsInData));
    notices.back().front() = 'T';
  }
  if (state_->recordsSplittingCharacters != 0.0) {
    notices.push_back(
        splitCharactersNotice(state_->recordsSplittingCharacters, state_->firstSplittingRecord));
  }
  atStage(Stage::writeRecord, [&] {
    int row = layout::kAfterSummaryRow;
    for (const std::string& notice : notices) {
      // A blank before each row, as the summary's; a notice that has no room
      // left is not shown at all.
      const std::vector<std::string> rows = rowsOf(notice, kBlankLine.size() - 1);
      if (row + static_cast<int>(rows.size()) - 1 > layout::kLastScrolledRow) continue;
      for (const std::string& text : rows) {
        std::string line(1, ' ');
        line.append(text);
        console_.placeCursor(row++, 1);
        console_.writeText(line, true);
      }
    }
  });
}

void RunFlow::copyRecords() {
  try {
    runRecordLoop(*state_, console_, *this);
  } catch (Interruption& interruption) {
    if (interruption.cause == Interruption::Cause::breakKey) interruption.duringCopy = true;
    throw;
  }
}

void RunFlow::restartRun(Stage questionStage) {
  atStage(questionStage, [&] { closeAllFiles(state_->inputFile, state_->outputFile, true); });
  throw RestartRequest{};
}

void RunFlow::closeAll() {
  atStage(Stage::closeAll, [&] { closeAllFiles(state_->inputFile, state_->outputFile); });
}

void RunFlow::clearWorkArea() {
  atStage(Stage::clearWorkArea,
          [&] { clearBlock(layout::kWorkAreaTopRow, 1, layout::kWorkAreaBottomRow, kColumns); });
}

void RunFlow::clearBlock(int topRow, int leftColumn, int bottomRow, int limitColumn) {
  atStage(Stage::clearBlock, [&] {
    const int width = std::max(limitColumn - leftColumn, 0);
    if (displayKind_ == DisplayKind::monochrome) console_.setColours(profile_.normalColours);
    const std::string blanks(static_cast<std::size_t>(width), ' ');
    for (int row = topRow; row <= bottomRow; ++row) {
      console_.placeCursor(row, leftColumn);
      console_.writeText(blanks);
    }
  });
}

void RunFlow::leave(int status, Stage closingStage) {
  throw ProgramEnd{closeForEnd(status, closingStage, true)};
}

int RunFlow::closeForEnd(int status, Stage closingStage, bool waitOnFatal) {
  failureState_.handling = true;
  failureState_.failureNumber = 0;
  try {
    closeAllFiles(state_->inputFile, state_->outputFile);
  } catch (const Failure& failure) {
    countOnlyRecordsKept(*state_, console_);
    fatalReport(Failure{failure.failureNumber, closingStage}, waitOnFatal);
    return 1;
  } catch (const Interruption& interruption) {
    // A signal gave up writing out to a reader that stalled: the files are
    // closed, and the signal says how the program ends.
    countOnlyRecordsKept(*state_, console_);
    return statusAfterSignal(interruption.signalNumber);
  }
  return status;
}

// Where the summary would stand; the counters above say how far it got.
void RunFlow::showBreak() {
  try {
    clearBlock(layout::kWorkAreaTopRow, 1, layout::kWorkAreaBottomRow, kColumns);
    console_.placeCursor(layout::kSummaryRow, 1);
    console_.writeText(" *Break*", true);
  } catch (const Failure&) {
    // The screen cannot take it: the status says it all the same.
  }
}

void RunFlow::waitForAnyKey() {
  console_.writeLineEnd();
  console_.writeText("Hit any key to return to system");
  console_.frontEnd().pauseBriefly();
  console_.discardTypedAhead();
  try {
    console_.readKey();
  } catch (const Interruption&) {
    // Ending anyway.
  }
  console_.writeLineEnd();
}

void RunFlow::endInterrupted(const Interruption& interruption) {
  int status = statusAfterSignal(interruption.signalNumber);
  // A copy cut short is no success: the status a Ctrl+C gives a filter.
  if (interruption.cause == Interruption::Cause::breakKey) {
    status = interruption.duringCopy ? statusAfterSignal(SIGINT) : 0;
  }
  if (interruption.cause == Interruption::Cause::inputEnded) status = 1;
  const bool bySignal = interruption.cause == Interruption::Cause::signal;
  const int closed = closeForEnd(status, Stage::programEnd, !bySignal);
  if (interruption.duringCopy && closed == status) showBreak();
  if (closed == status && interruption.cause == Interruption::Cause::breakKey &&
      interruption.duringEntry && console_.frontEnd().isConsole()) {
    waitForAnyKey();
  }
  throw ProgramEnd{closed};
}

}  // namespace varnok
