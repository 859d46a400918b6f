// Run control: program start, the title block, the phases in their fixed order,
// the ways out (endProgram, restartRun), the shared screen routines and the one
// error trap with its last-resort report.
#pragma once

#include <cstdint>
#include <memory>

#include "base/failure.hpp"
#include "state/run_state.hpp"

namespace varnok {

struct FailureState {
  bool trapArmed = false;
  bool handling = false;
  std::int16_t failureNumber = 0;
  Stage stage = Stage::startUp;
};

class RunFlow final : public RunServices, public ConsoleDevice {
 public:
  explicit RunFlow(TextConsole& console) : console_(console) {}

  // Runs the program to its end and gives the exit status.
  int runProgram();

  [[noreturn]] void endProgram() override { leave(0, Stage::programEnd); }
  [[noreturn]] void restartRun(Stage questionStage) override;
  void closeAll() override;
  void clearWorkArea() override;
  ConsoleDevice* consoleDevice() override { return this; }

  std::uint8_t readKeyByte() override { return console_.readKey(); }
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
  Stage deliver(const Failure& failure);
  Stage runErrorTrap();
  [[noreturn]] void leave(int status, Stage closingStage);
  [[noreturn]] void endInterrupted(const Interruption& interruption);
  int closeForEnd(int status, Stage closingStage, bool waitOnFatal);
  void fatalReport(const Failure& failure, bool waitForKey);
  void waitForAnyKey();

  TextConsole& console_;
  std::unique_ptr<RunState> state_;
  FailureState failureState_;
  DisplayKind displayKind_ = DisplayKind::colour;
  DisplayProfile profile_;
};

}  // namespace varnok
