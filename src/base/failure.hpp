// Failures travel as exceptions from the failing operation to the one error trap.
// Lower layers raise them with the number only; the step that is running stamps
// its stage as the exception passes through, and the innermost step wins.
#pragma once

#include <cstdint>
#include <new>
#include <string_view>

#include "base/failure_numbers.hpp"
#include "base/stages.hpp"

namespace varnok {

// The streams the program has of its own, one of which an output may turn out
// to be (files/own_streams.hpp).
enum class OwnStream : std::uint8_t {
  none,
  standardInput,
  standardOutput,
  standardError,
  terminal
};

struct Failure {
  std::int16_t failureNumber;
  Stage stage = Stage::none;
  // The errno behind it, where one says more than the number: a reader that
  // went away (EPIPE), a lock held by another run (EWOULDBLOCK), a file the
  // user may not open (EACCES), a read-only file system (EROFS), a folder
  // (EISDIR). 0 otherwise.
  int systemError = 0;
  // An output refused with 55: the own stream it is; none when it is the input.
  OwnStream ownStream = OwnStream::none;
};

// The command line's words for a failure, after the file's name: its row's
// (failure_numbers.hpp), or for an output on an own stream, that stream's
// (standard output and the terminal are none of the command line's own streams,
// but would be named all the same).
constexpr std::string_view failureWords(const Failure& failure) {
  switch (failure.ownStream) {
    case OwnStream::none:
      break;
    case OwnStream::standardInput:
      return "is standard input";
    case OwnStream::standardOutput:
      return "is standard output";
    case OwnStream::standardError:
      return "is standard error";
    case OwnStream::terminal:
      return "is the terminal";
  }
  const FailureRow row = failureRow(failure.failureNumber, failure.systemError);
  return row.words.empty() ? row.text : row.words;
}

// Called in a catch block: throws on what was caught, a failure without a
// stage given `stage`, memory that could not be had as the out-of-memory
// failure of that stage, anything else as it is.
[[noreturn]] inline void rethrowAtStage(Stage stage) {
  try {
    throw;
  } catch (Failure& failure) {
    if (failure.stage == Stage::none) failure.stage = stage;
    throw;
  } catch (const std::bad_alloc&) {
    throw Failure{failures::kOutOfMemory, stage};
  }
}

// Runs `step` as the step `stage` (see rethrowAtStage). A loop whose steps
// change from record to record keeps its stage in a variable and calls
// rethrowAtStage itself instead.
template <typename Step>
void atStage(Stage stage, Step&& step) {
  try {
    step();
  } catch (...) {
    rethrowAtStage(stage);
  }
}

// Why a wait for a key, or the record loop, was given up without a key.
struct Interruption {
  enum class Cause { breakKey, inputEnded, signal };
  Cause cause;
  int signalNumber = 0;
  bool duringEntry = false;  // a Ctrl+C that abandoned a typed entry
  bool duringCopy = false;   // a Ctrl+C typed while the records were copied
};

}  // namespace varnok
