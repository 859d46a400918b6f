// Run control: program start, the title block, the phases in their fixed order,
// the ways out (endProgram, restartRun), the shared screen routines and the one
// error trap with its last-resort report.
#pragma once

#include <cstdint>
#include <memory>

#include "base/failure.hpp"
#include "state/run_state.hpp"

namespace varnok {

// What the error trap knows of the failure in hand. Made afresh by program
// start (so a restart forgets any), read by deliver() to choose between the
// trap and the last-resort report.
struct FailureState {
  // The trap takes failures: from program start on, for the whole run. Before
  // it is armed, a failure can only get the last-resort report.
  bool trapArmed = false;
  // A failure is being handled, or the program is on its way out (closing the
  // files for an end): a failure now would report over the one in hand, so it
  // gets the last-resort report instead of the trap. Cleared again when the
  // trap sends the user back to a name's prompt.
  bool handling = false;
  std::int16_t failureNumber = 0;  // the failure in hand, 0 when none
  Stage stage = Stage::startUp;    // where it came from, as the report names it
};

class RunFlow final : public RunServices, public ConsoleDevice {
 public:
  // `ownStreams`: what no output may be besides the input, for every run
  // from here on; `framing`: how every run's records end (the command line's
  // --lf or --record-length given alone).
  RunFlow(TextConsole& console, const OwnStreams& ownStreams, CopyRules rules = {})
      : console_(console), ownStreams_(ownStreams), rules_(rules) {}

  // Runs the program to its end and gives the exit status.
  int runProgram();

  [[noreturn]] void endProgram() override { leave(0, Stage::programEnd); }
  [[noreturn]] void restartRun(Stage questionStage) override;
  void closeAll() override;
  void clearWorkArea() override;
  ConsoleDevice* consoleDevice() override { return this; }

  std::uint8_t readKeyByte() override { return console_.readKey(true); }
  void showRecord(std::string_view record) override { console_.writeText(record, true); }
  void betweenChunks() override { console_.pollNow(); }

  void clearBlock(int topRow, int leftColumn, int bottomRow, int limitColumn);

 private:
  // How a way out reaches runProgram (see the table in run_flow.cpp).
  struct ProgramEnd {
    int status;
  };
  struct RestartRequest {};

  void startProgram();
  void titleBlock();
  void runPhases();
  void copyRecords();
  void showAfterSummary();
  void showBreak();
  Stage deliver(const Failure& failure);
  Stage runErrorTrap();
  [[noreturn]] void leave(int status, Stage closingStage);
  [[noreturn]] void endInterrupted(const Interruption& interruption);
  int closeForEnd(int status, Stage closingStage, bool waitOnFatal);
  void fatalReport(const Failure& failure, bool waitForKey);
  void waitForAnyKey();

  TextConsole& console_;
  const OwnStreams ownStreams_;
  const CopyRules rules_;
  std::unique_ptr<RunState> state_;
  FailureState failureState_;
  DisplayKind displayKind_ = DisplayKind::colour;
  DisplayProfile profile_;
};

}  // namespace varnok
