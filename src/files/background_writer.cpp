/*
 * Passes one buffer at a time to a thread that writes it, and brings the result back. start()
 * leaves the buffer under mutex_ and wakes work(), which writes it unlocked and posts result_ and
 * done_ for wait(). Each start() needs its wait() before the next, since there is one slot for the
 * buffer and one for the result.
 */
#include "files/background_writer.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace varnok {

int writeAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, count);
    if (written > 0) {
      // A short write moves on: 60 of 100 bytes taken leaves 40, from byte 60.
      bytes += written;
      count -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    return written == 0 ? -1 : errno;
  }
  return 0;
}

BackgroundWriter::BackgroundWriter(int fd) : fd_(fd) {
  // Signals are for the main thread, whose blocking reads they must interrupt;
  // the new thread inherits this mask.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  thread_ = std::thread([this] { work(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

BackgroundWriter::~BackgroundWriter() {
  wait();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundWriter::start(const char* bytes, std::size_t count) {
  {
    std::lock_guard lock(mutex_);
    bytes_ = bytes;
    count_ = count;
    pending_ = true;
    // Left true from the buffer before, it would let wait() return at once with the old result.
    done_ = false;
  }
  busy_ = true;
  changed_.notify_all();
}

int BackgroundWriter::wait() {
  if (!busy_) return 0;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return done_; });
  busy_ = false;
  return result_;
}

void BackgroundWriter::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_ || stopping_; });
    // Looks at pending_, not stopping_, so a buffer already handed over is written before the
    // thread ends.
    if (!pending_) return;
    pending_ = false;
    const char* bytes = bytes_;
    const std::size_t count = count_;
    lock.unlock();
    const int result = writeAll(fd_, bytes, count);
    lock.lock();
    result_ = result;
    done_ = true;
    changed_.notify_all();
  }
}

}  // namespace varnok
