// One job at a time on a thread of its own, so that a system call that only
// moves bytes (writing a full buffer) overlaps the work on the records. Every signal is blocked on
// that thread but those a fault raises: they are for the main thread, whose blocking reads they
// must interrupt.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace varnok {

class BackgroundTask {
 public:
  // Raises std::system_error when no thread can be had (a process limit).
  BackgroundTask();
  ~BackgroundTask();  // waits for the job in hand
  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;

  // The job before must have been waited for. What the job touches belongs to
  // it until wait() returns.
  void start(std::function<void()> job);
  bool busy() const { return busy_; }
  void wait();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;  // set while the thread has a job to run
  bool busy_ = false;          // started and not waited for (the caller's side)
  bool done_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

// A task, or nothing when the system gives no thread: the caller then does the
// job itself.
std::unique_ptr<BackgroundTask> tryBackgroundTask();

}  // namespace varnok
