// Failures travel as exceptions from the failing operation to the one error trap.
// Lower layers raise them with the number only; the step that is running stamps
// its stage as the exception passes through, and the innermost step wins.
#pragma once

#include <cstdint>
#include <new>

#include "base/failure_numbers.hpp"
#include "base/stages.hpp"

namespace varnok {

struct Failure {
  std::int16_t failureNumber;
  Stage stage = Stage::none;
};

// Runs `step`; a failure passing through without a stage gets `stage`. Memory
// that cannot be had is failure 7 of that step.
template <typename Step>
void atStage(Stage stage, Step&& step) {
  try {
    step();
  } catch (Failure& failure) {
    if (failure.stage == Stage::none) failure.stage = stage;
    throw;
  } catch (const std::bad_alloc&) {
    throw Failure{failures::kOutOfMemory, stage};
  }
}

// Why a wait for a key, or the record loop, was given up without a key.
struct Interruption {
  enum class Cause { breakKey, inputEnded, signal };
  Cause cause;
  int signalNumber = 0;
  bool duringEntry = false;  // a Ctrl+C that abandoned a typed entry
};

}  // namespace varnok
