// The parameter dialogue: both file names (each file opened as soon as its name
// is accepted), the column range, the view choice and the go-ahead question.
#pragma once

#include <cstdint>

#include "state/run_state.hpp"

namespace varnok {

// Runs from `startStage` (560, or 660 after a failed open of the output file)
// until the go-ahead question gets the empty answer. Q and R leave through
// endProgram and restartRun.
void runDialogue(RunState& state, TextConsole& console, RunServices& services, Stage startStage);

}  // namespace varnok
