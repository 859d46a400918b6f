// The steps of a run, by the line number a failure report gives for each. A
// failure is stamped with the step that was running when it passed through.
#pragma once

#include <cstdint>

namespace varnok {

enum class Stage : std::int32_t {
  none = -1,  // not stamped yet
  startUp = 0,
  openInput = 350,
  openOutput = 400,
  closeAll = 450,
  titleBlock = 500,
  inputName = 560,
  outputName = 660,
  columnQuestions = 1100,  // both columns and the view choice
  goAheadQuestion = 1600,
  readRecord = 2000,
  cutRecord = 2700,
  viewerQuestion = 3300,
  writeRecord = 3800,
  programEnd = 7000,
  clearWorkArea = 7500,
  clearBlock = 8300,
  errorTrap = 60000,
};

// The number a report shows.
constexpr std::int32_t lineNumber(Stage stage) {
  return static_cast<std::int32_t>(stage);
}

}  // namespace varnok
