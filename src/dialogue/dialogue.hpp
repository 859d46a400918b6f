// The parameter dialogue: both file names (each file opened as soon as its name
// is accepted), the column range, the view choice and the go-ahead question.
#pragma once

#include <cstdint>

#include "state/run_state.hpp"

namespace varnok {

namespace stages {
inline constexpr std::int32_t kOpenInput = 350;
inline constexpr std::int32_t kOpenOutput = 400;
inline constexpr std::int32_t kInputName = 560;
inline constexpr std::int32_t kOutputName = 660;
inline constexpr std::int32_t kColumns = 1100;
inline constexpr std::int32_t kProceed = 1600;
}  // namespace stages

// Runs from `startStage` (560, or 660 after a failed open of the output file)
// until the go-ahead question gets the empty answer. Q and R leave through
// endProgram and restartRun.
void runDialogue(RunState& state, TextConsole& console, RunServices& services,
                 std::int32_t startStage);

// Draws the column ruler on row 16.
void showRuler(RunState& state, TextConsole& console, const DisplayProfile& profile);

}  // namespace varnok
