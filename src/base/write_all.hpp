// The one loop that writes a whole buffer to a descriptor: short writes
// finished, EINTR retried, a full non-blocking descriptor waited for.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace varnok {

// What writeAll gives besides 0 (all written) and the errno of a failure.
inline constexpr int kWroteNothingNoReason = -1;  // write() gave 0
inline constexpr int kGaveUpForSignal = -2;       // see `untilSignal`

// Writes all `count` bytes. A non-blocking descriptor that cannot take more
// (a pipe whose reader stalls) is waited for one wait slice at a time. With
// `untilSignal`, a termination signal that has come while the write cannot go
// on (EINTR, or such a wait) ends it with kGaveUpForSignal, so that a reader
// that stops reading cannot hold the signal off; without it the write goes on
// (the last picture of a run is written after the signal that ended it).
int writeAll(int fd, const char* bytes, std::size_t count, bool untilSignal);

// A text that goes out whatever came before it: 0, or the errno of the failure
// (EIO where the system gave none).
inline int writeAllText(int fd, std::string_view text) {
  const int result = writeAll(fd, text.data(), text.size(), false);
  return result == kWroteNothingNoReason ? EIO : result;
}

}  // namespace varnok
