// Failures travel as exceptions from the failing operation to the one error trap.
// Lower layers raise them with the number only; the step that is running stamps
// its stage as the exception passes through, and the innermost step wins.
#pragma once

#include <cstdint>

namespace varnok {

inline constexpr std::int32_t kNoStage = -1;

struct Failure {
  std::int16_t failureNumber;
  std::int32_t stage = kNoStage;
};

// Failure numbers the system raises.
namespace failures {
inline constexpr std::int16_t kIllegalFunctionCall = 5;
inline constexpr std::int16_t kOutOfStringSpace = 14;
inline constexpr std::int16_t kBadFileNameOrNumber = 52;
inline constexpr std::int16_t kFileNotFound = 53;
inline constexpr std::int16_t kFileAlreadyOpen = 55;
inline constexpr std::int16_t kDeviceIoError = 57;
inline constexpr std::int16_t kDiskFull = 61;
inline constexpr std::int16_t kInputPastEnd = 62;
inline constexpr std::int16_t kBadFileName = 64;
inline constexpr std::int16_t kTooManyFiles = 67;
inline constexpr std::int16_t kDeviceUnavailable = 68;
inline constexpr std::int16_t kPermissionDenied = 70;
inline constexpr std::int16_t kDiskNotReady = 71;
inline constexpr std::int16_t kPathFileAccessError = 75;
inline constexpr std::int16_t kPathNotFound = 76;
}  // namespace failures

// Runs `step`; a failure passing through without a stage gets `stage`.
template <typename Step>
void atStage(std::int32_t stage, Step&& step) {
  try {
    step();
  } catch (Failure& failure) {
    if (failure.stage == kNoStage) failure.stage = stage;
    throw;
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
