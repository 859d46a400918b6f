// The one error trap: a failed open sends the user back to that name's prompt
// (but for memory that cannot be had);
// any other failure is reported at the foot of the screen and ends the program. A
// failure the trap cannot take gets the last-resort report (fatalReport), which
// closes the files ignoring failures and returns; the caller then ends.
#include <cstdio>

#include "console/number_format.hpp"
#include "console/screen.hpp"
#include "processing/processing.hpp"
#include "run/run_flow.hpp"
#include "state/screen_layout.hpp"

namespace varnok {

Stage RunFlow::deliver(const Failure& failure) {
  // A failed write may have taken records counted out with it.
  if (state_) countOnlyRecordsKept(*state_, console_);
  failureState_.failureNumber = failure.failureNumber;
  if (failureState_.trapArmed && !failureState_.handling) {
    failureState_.stage = failure.stage == Stage::none ? Stage::startUp : failure.stage;
    failureState_.handling = true;
    return runErrorTrap();
  }
  fatalReport(failure, true);
  throw ProgramEnd{1};
}

Stage RunFlow::runErrorTrap() {
  try {
    console_.bell();
    clearBlock(layout::kErrorRow, 1, layout::kErrorSecondRow, kColumns);
    // A name that cannot be opened is asked for again; memory that cannot be
    // had would only fail again, the user's answers spent on it.
    const bool opening =
        failureState_.stage == Stage::openInput || failureState_.stage == Stage::openOutput;
    if (opening && failureState_.failureNumber != failures::kOutOfMemory) {
      failureState_.failureNumber = 0;
      failureState_.handling = false;
      return failureState_.stage == Stage::openInput ? Stage::inputName : Stage::outputName;
    }
    console_.placeCursor(layout::kErrorRow, 1);
    console_.writeText("Error ");
    console_.writeText(formatPlain(failureState_.failureNumber));
    console_.writeText(" occurred at line ");
    console_.writeText(formatPlain(lineNumber(failureState_.stage)), true);
    console_.placeCursor(layout::kErrorSecondRow, 1);
    console_.writeText("Sorry about that.", true);
  } catch (const Failure& failure) {
    fatalReport(Failure{failure.failureNumber, Stage::errorTrap}, true);
    throw ProgramEnd{1};
  } catch (const std::bad_alloc&) {
    fatalReport(Failure{failures::kOutOfMemory, Stage::errorTrap}, true);
    throw ProgramEnd{1};
  }
  leave(1, Stage::errorTrap);
}

void RunFlow::fatalReport(const Failure& failure, bool waitForKey) {
  failureState_.handling = true;
  const std::int32_t stage =
      lineNumber(failure.stage == Stage::none ? Stage::startUp : failure.stage);
  char location[16];
  std::snprintf(location, sizeof location, "%04X:%04X", static_cast<unsigned>(stage & 0xFFFF),
                static_cast<unsigned>(failure.failureNumber & 0xFFFF));
  console_.writeLineEnd();
  console_.writeText(failureText(failure.failureNumber));
  console_.writeText(" in line " + std::to_string(stage) + " of module VARNOK   at address " +
                     location);
  console_.writeLineEnd();
  try {
    if (state_) closeAllFiles(state_->inputFile, state_->outputFile);
  } catch (const Failure&) {
    // Reported already; the files are closed regardless.
  }
  if (state_) countOnlyRecordsKept(*state_, console_);
  if (waitForKey && console_.frontEnd().isConsole()) waitForAnyKey();
}

}  // namespace varnok
