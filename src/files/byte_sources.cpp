#include "files/byte_sources.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/failure.hpp"
#include "base/signals.hpp"
#include "files/background_task.hpp"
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

MappedSource::MappedSource(int fd, off_t size, ConsoleDevice* console)
    : fd_(fd), size_(size), console_(console) {
  guardBusErrors();
}

MappedSource::~MappedSource() {
  helper_.reset();  // waits for its job
  unmapGuarded(current_);
  unmapGuarded(ahead_);
}

std::string_view MappedSource::next() {
  throwIfSignalled();
  if (console_ != nullptr) console_->betweenChunks();
  // The window just read may have failed under the reader: the record in
  // hand is not whole then.
  if (windowFailed(current_)) throw Failure{failures::kDeviceIoError};
  GuardedWindow finished = std::exchange(current_, GuardedWindow{});
  // A file cut short since the open is read to its new end only.
  struct stat info;
  if (::fstat(fd_, &info) == 0 && info.st_size < size_) size_ = std::max(info.st_size, offset_);
  if (offset_ < size_) {
    GuardedWindow window;
    if (helper_ && helper_->busy()) {
      helper_->wait();
      window = std::exchange(ahead_, GuardedWindow{});
    } else {
      window = mapGuarded(fd_, offset_, lengthAt(offset_));
      if (window) faultIn(window);
    }
    if (window) {
      current_ = window;
      offset_ += static_cast<off_t>(window.length);
      mapAhead(finished);
      if (windowFailed(current_)) throw Failure{failures::kDeviceIoError};
      return std::string_view(window.address, window.length);
    }
    size_ = offset_;  // mapping refused: read from here on
  }
  unmapGuarded(finished);
  return readOn();
}

// Past the windows: a file that grew, or one that could not be mapped.
std::string_view MappedSource::readOn() {
  if (!buffer_) buffer_.reset(new char[kFallbackBuffer]);
  for (;;) {
    const ssize_t got = ::pread(fd_, buffer_.get(), kFallbackBuffer, offset_);
    if (got > 0) {
      offset_ += got;
      return std::string_view(buffer_.get(), static_cast<std::size_t>(got));
    }
    if (got == 0) {
      // The end, unless the file shrank below what was read already: the
      // record in hand may have been cut by that.
      struct stat info;
      if (::fstat(fd_, &info) == 0 && info.st_size < offset_) {
        throw Failure{failures::kDeviceIoError};
      }
      return {};
    }
    if (errno == EINTR) {
      throwIfSignalled();
      continue;
    }
    throw Failure{transferFailure(errno)};
  }
}

std::size_t MappedSource::lengthAt(off_t at) const {
  return static_cast<std::size_t>(std::min<off_t>(kWindow, size_ - at));
}

// The next window, mapped and read in while the current one is cut.
void MappedSource::mapAhead(GuardedWindow finished) {
  if (offset_ >= size_) {
    unmapGuarded(finished);
    return;
  }
  if (!helper_ && !noHelper_) {
    helper_ = tryBackgroundTask();
    noHelper_ = !helper_;
  }
  if (!helper_) {  // no thread to be had: the next window is mapped when wanted
    unmapGuarded(finished);
    return;
  }
  const int fd = fd_;
  const off_t at = offset_;
  const std::size_t length = lengthAt(at);
  helper_->start([this, finished, fd, at, length]() mutable {
    unmapGuarded(finished);
    ahead_ = mapGuarded(fd, at, length);
    if (ahead_) faultIn(ahead_);
  });
}

}  // namespace varnok
