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

  [[noreturn]] void endProgram() override { endProgram(Stage::programEnd, 0); }
  [[noreturn]] void restartRun(Stage questionStage) override;
  void closeAll() override;
  void clearWorkArea() override;
  const DisplayProfile& profile() const override { return profile_; }
  ConsoleDevice* consoleDevice() override { return this; }

  std::uint8_t readKeyByte() override { return console_.readKey(); }
  void showRecord(std::string_view record) override { console_.writeText(record, true); }
  void betweenChunks() override { console_.pollNow(); }

  void clearBlock(int topRow, int leftColumn, int bottomRow, int limitColumn);

 private:
  void startProgram();
  void titleBlock();
  void runPhases();
  Stage deliver(const Failure& failure);
  Stage runErrorTrap();
  [[noreturn]] void fatalReport(const Failure& failure, bool waitForKey = true);
  [[noreturn]] void endProgram(Stage fatalStage, int status);
  [[noreturn]] void endInterrupted(const Interruption& interruption);
  void waitForAnyKey();

  TextConsole& console_;
  std::unique_ptr<RunState> state_;
  FailureState failureState_;
  DisplayProfile profile_;
};

}  // namespace varnok
