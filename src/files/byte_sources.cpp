#include "files/byte_sources.hpp"

#include <sys/mman.h>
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
    const ssize_t got = ::read(fd_, into, capacity);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) {
      throwIfSignalled();
      continue;
    }
    if (errno == EAGAIN) {
      ::usleep(1000);  // a device opened without blocking that has nothing yet
      throwIfSignalled();
      continue;
    }
    throw Failure{transferFailure(errno)};
  }
}

std::size_t KeyboardSource::read(char* into, std::size_t capacity) {
  if (capacity == 0) return 0;
  into[0] = static_cast<char>(console_.readKeyByte());
  return 1;
}

MappedSource::MappedSource(int fd, off_t size, ConsoleDevice* console)
    : fd_(fd), size_(size), console_(console) {}

MappedSource::~MappedSource() {
  helper_.reset();  // waits for its job
  release(current_);
  release(ahead_);
}

std::string_view MappedSource::next() {
  throwIfSignalled();
  if (console_ != nullptr) console_->betweenChunks();
  const Window finished = std::exchange(current_, Window{});
  if (offset_ < size_) {
    Window window;
    if (helper_ && helper_->busy()) {
      helper_->wait();
      window = std::exchange(ahead_, Window{});
    } else {
      window = map(fd_, offset_, lengthAt(offset_));
    }
    if (window.address != nullptr) {
      current_ = window;
      offset_ += static_cast<off_t>(window.length);
      mapAhead(finished);
      return std::string_view(static_cast<const char*>(window.address), window.length);
    }
    size_ = offset_;  // mapping refused: read from here on
  }
  release(finished);
  if (!buffer_) buffer_.reset(new char[kFallbackBuffer]);
  for (;;) {
    const ssize_t got = ::pread(fd_, buffer_.get(), kFallbackBuffer, offset_);
    if (got >= 0) {
      offset_ += got;
      return std::string_view(buffer_.get(), static_cast<std::size_t>(got));
    }
    if (errno == EINTR) {
      throwIfSignalled();
      continue;
    }
    throw Failure{transferFailure(errno)};
  }
}

MappedSource::Window MappedSource::map(int fd, off_t at, std::size_t length) {
  void* address = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, at);
  return address == MAP_FAILED ? Window{} : Window{address, length};
}

void MappedSource::release(const Window& window) {
  if (window.address != nullptr) ::munmap(window.address, window.length);
}

std::size_t MappedSource::lengthAt(off_t at) const {
  return static_cast<std::size_t>(std::min<off_t>(kWindow, size_ - at));
}

// The next window, mapped while the current one is read.
void MappedSource::mapAhead(const Window& finished) {
  if (offset_ >= size_) {
    release(finished);
    return;
  }
  if (!helper_ && !noHelper_) {
    helper_ = tryBackgroundTask();
    noHelper_ = !helper_;
  }
  if (!helper_) {  // no thread to be had: the next window is mapped when wanted
    release(finished);
    return;
  }
  const int fd = fd_;
  const off_t at = offset_;
  const std::size_t length = lengthAt(at);
  helper_->start([this, finished, fd, at, length] {
    release(finished);
    ahead_ = map(fd, at, length);
  });
}

}  // namespace varnok
