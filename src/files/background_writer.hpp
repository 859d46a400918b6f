// Writes a buffer to a descriptor on a thread of its own, so that the copy into
// the kernel overlaps the work on the next buffer. One buffer at a time is in
// flight; the caller keeps it untouched until wait() has returned.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace varnok {

// Writes all of it, finishing short writes and retrying EINTR. Gives 0 when
// everything was written, the errno of the failure, or -1 when the system
// wrote nothing and gave no reason.
int writeAll(int fd, const char* bytes, std::size_t count);

class BackgroundWriter {
 public:
  explicit BackgroundWriter(int fd);
  ~BackgroundWriter();  // waits for the buffer in flight
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  void start(const char* bytes, std::size_t count);
  bool busy() const { return busy_; }
  // What writeAll gave for the buffer in flight; 0 when none is.
  int wait();

 private:
  void work();

  int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const char* bytes_ = nullptr;
  std::size_t count_ = 0;
  bool busy_ = false;     // a buffer was started and not waited for (caller's side)
  bool pending_ = false;  // a buffer is there for the thread
  bool done_ = false;     // the thread has finished it
  bool stopping_ = false;
  int result_ = 0;
  std::thread thread_;
};

}  // namespace varnok
