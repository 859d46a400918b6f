#include "files/byte_sources.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/failure.hpp"
#include "base/signals.hpp"
#include "files/errno_failures.hpp"

namespace varnok {

std::size_t DescriptorSource::read(char* into, std::size_t capacity) {
  throwIfSignalled();
  if (console_ != nullptr) console_->betweenChunks();
  for (;;) {
    // Waited for one wait slice at a time, so that a writer that is not
    // there yet (a FIFO) or stalls keeps neither the keyboard nor a signal
    // waiting: Ctrl+C is seen between the waits.
    pollfd ready{fd_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, kWaitSliceMilliseconds);
    if (polled == 0 || (polled < 0 && errno == EINTR)) {
      throwIfSignalled();
      if (console_ != nullptr) console_->betweenChunks();
      continue;
    }
    const ssize_t got = ::read(fd_, into, capacity);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) {
      throwIfSignalled();
      continue;
    }
    if (errno == EAGAIN) continue;  // opened without blocking, and nothing yet
    throw Failure{transferFailure(errno)};
  }
}

std::size_t KeyboardSource::read(char* into, std::size_t capacity) {
  if (capacity == 0) return 0;
  into[0] = static_cast<char>(console_.readKeyByte());
  return 1;
}

std::size_t FileSource::read(char* into, std::size_t capacity) {
  throwIfSignalled();
  if (console_ != nullptr) console_->betweenChunks();
  if (sizeAtStart_ < 0) {
    // Not at the open: a file cut short before the go-ahead is read to its new end.
    struct stat info;
    sizeAtStart_ = ::fstat(fd_, &info) == 0 ? info.st_size : 0;
  }
  for (;;) {
    const ssize_t got = ::pread(fd_, into, capacity, offset_);
    if (got > 0) {
      offset_ += got;
      return static_cast<std::size_t>(got);
    }
    if (got == 0) {
      // The end, unless the file was cut short under the copy: the record in
      // hand may have been cut by that.
      struct stat info;
      if (::fstat(fd_, &info) == 0 &&
          (info.st_size < offset_ || (info.st_size == offset_ && offset_ < sizeAtStart_))) {
        throw Failure{failures::kDeviceIoError};
      }
      return 0;
    }
    if (errno == EINTR) {
      throwIfSignalled();
      continue;
    }
    throw Failure{transferFailure(errno)};
  }
}

}  // namespace varnok
