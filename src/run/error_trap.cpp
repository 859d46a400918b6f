// The one error trap: a failed open sends the user back to that name's prompt;
// any other failure is reported on rows 23 and 24 and ends the program. A
// failure the trap cannot take gets the last-resort report.
#include <cstdio>

#include "console/number_format.hpp"
#include "dialogue/dialogue.hpp"
#include "run/run_flow.hpp"

namespace varnok {

std::string_view failureText(std::int16_t failureNumber) {
  switch (failureNumber) {
    case 5:
      return "Illegal function call";
    case 7:
      return "Out of memory";
    case 14:
      return "Out of string space";
    case 24:
      return "Device timeout";
    case 25:
      return "Device fault";
    case 27:
      return "Out of paper";
    case 52:
      return "Bad file name or number";
    case 53:
      return "File not found";
    case 55:
      return "File already open";
    case 57:
      return "Device I/O error";
    case 61:
      return "Disk full";
    case 62:
      return "Input past end of file";
    case 64:
      return "Bad file name";
    case 67:
      return "Too many files";
    case 68:
      return "Device unavailable";
    case 70:
      return "Permission denied";
    case 71:
      return "Disk not ready";
    case 72:
      return "Disk-media error";
    case 75:
      return "Path/File access error";
    case 76:
      return "Path not found";
    default:
      return "Unprintable error";
  }
}

std::int32_t RunFlow::deliver(const Failure& failure) {
  failureState_.failureNumber = failure.failureNumber;
  if (failureState_.trapArmed && !failureState_.handling) {
    failureState_.stage = failure.stage == kNoStage ? stages::kStartUp : failure.stage;
    failureState_.handling = true;
    return runErrorTrap();
  }
  fatalReport(failure);
}

std::int32_t RunFlow::runErrorTrap() {
  try {
    console_.tone();
    clearBlock(23, 1, 24, 80);
    if (failureState_.stage == stages::kOpenInput || failureState_.stage == stages::kOpenOutput) {
      failureState_.failureNumber = 0;
      failureState_.handling = false;
      return failureState_.stage == stages::kOpenInput ? stages::kInputName : stages::kOutputName;
    }
    console_.placeCursor(23, 1);
    console_.writeText("Error ");
    console_.writeText(formatPlain(failureState_.failureNumber));
    console_.writeText(" occurred at line ");
    console_.writeText(formatPlain(failureState_.stage), true);
    console_.placeCursor(24, 1);
    console_.writeText("Sorry about that.", true);
  } catch (const Failure& failure) {
    fatalReport(Failure{failure.failureNumber, stages::kTrap});
  }
  endProgram(stages::kTrap, 1);
}

void RunFlow::fatalReport(const Failure& failure, bool waitForKey) {
  failureState_.handling = true;
  const std::int32_t stage = failure.stage == kNoStage ? stages::kStartUp : failure.stage;
  char location[16];
  std::snprintf(location, sizeof location, "%04X:%04X", static_cast<unsigned>(stage & 0xFFFF),
                static_cast<unsigned>(failure.failureNumber & 0xFFFF));
  console_.writeLineEnd();
  console_.writeText(failureText(failure.failureNumber));
  console_.writeText(" in line " + std::to_string(stage) + " of module VARNOK   at address " +
                     location);
  console_.writeLineEnd();
  try {
    closeAllFiles(state_->inputFile, state_->outputFile);
  } catch (const Failure&) {
    // Reported already; the files are closed regardless.
  }
  if (waitForKey && console_.frontEnd().isConsole()) waitForAnyKey();
  endProgram(stages::kTrap, 1);
}

}  // namespace varnok
