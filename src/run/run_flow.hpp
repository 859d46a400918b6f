// Run control: program start, the title block, the phases in their fixed order,
// the ways out (endProgram, restartRun), the shared screen routines and the one
// error trap with its last-resort report.
#pragma once

#include <cstdint>
#include <memory>

#include "console/failure.hpp"
#include "state/run_state.hpp"

namespace varnok {

namespace stages {
inline constexpr std::int32_t kStartUp = 0;
inline constexpr std::int32_t kCloseAll = 450;
inline constexpr std::int32_t kTitle = 500;
inline constexpr std::int32_t kEnd = 7000;
inline constexpr std::int32_t kClearWorkArea = 7500;
inline constexpr std::int32_t kClearBlock = 8300;
inline constexpr std::int32_t kTrap = 60000;
}  // namespace stages

struct FailureState {
  bool trapArmed = false;
  bool handling = false;
  std::int16_t failureNumber = 0;
  std::int32_t stage = 0;
};

// The message of a failure number, as the last-resort report shows it.
std::string_view failureText(std::int16_t failureNumber);

class RunFlow final : public RunServices, public ConsoleDevice {
 public:
  explicit RunFlow(TextConsole& console) : console_(console) {}

  // Runs the program to its end and gives the exit status.
  int runProgram();

  [[noreturn]] void endProgram() override { endProgram(stages::kEnd, 0); }
  [[noreturn]] void restartRun(std::int32_t questionStage) override;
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
  std::int32_t deliver(const Failure& failure);
  std::int32_t runErrorTrap();
  [[noreturn]] void fatalReport(const Failure& failure, bool waitForKey = true);
  [[noreturn]] void endProgram(std::int32_t fatalStage, int status);
  [[noreturn]] void endInterrupted(const Interruption& interruption);
  void waitForAnyKey();

  TextConsole& console_;
  std::unique_ptr<RunState> state_;
  FailureState failureState_;
  DisplayProfile profile_;
};

}  // namespace varnok
