/*
 * Writes from the first byte not yet taken until none is left; a short write only moves that point
 * on.
 */
#include "base/write_all.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "base/signals.hpp"

namespace varnok {

int writeAll(int fd, const char* bytes, std::size_t count, bool untilSignal) {
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, count);
    if (written > 0) {
      bytes += written;
      count -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (untilSignal && pendingSignal() != 0) return kGaveUpForSignal;
      if (errno == EAGAIN) {
        // The result of the wait is not needed: after room, timeout or error, the next write
        // tells.
        pollfd ready{fd, POLLOUT, 0};
        ::poll(&ready, 1, kWaitSliceMilliseconds);
      }
      continue;
    }
    return written == 0 ? kWroteNothingNoReason : errno;
  }
  return 0;
}

}  // namespace varnok
