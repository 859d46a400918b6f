// Jobs run one at a time, in the order given, on a thread of their own, so
// that a system call that only moves bytes (writing a full buffer) overlaps
// the work on the records. A job may be given while the one before still
// runs: the thread then goes on to it without waiting to be woken. Every
// signal is blocked on that thread but those a fault raises: they are for the
// main thread, whose blocking reads they must interrupt.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace varnok {

class BackgroundTask {
 public:
  // Raises std::system_error when no thread can be had (a process limit).
  BackgroundTask();
  ~BackgroundTask();  // waits for every job given
  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;

  // Queues `job` behind those given before. What a job touches belongs to it
  // until it has been waited for.
  void start(std::function<void()> job);
  // Jobs given and not waited for.
  std::size_t pending() const { return started_ - waited_; }
  // Waits for the oldest job not waited for yet.
  void waitForOldest();
  void wait();  // for all of them

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable queued_;          // for the thread
  std::condition_variable finished_;        // for the caller
  std::deque<std::function<void()>> jobs_;  // given, not taken by the thread yet
  std::size_t done_ = 0;                    // jobs the thread has finished
  bool stopping_ = false;
  std::size_t started_ = 0;  // the caller's count
  std::size_t waited_ = 0;   // the caller's count
  std::thread thread_;
};

// A task, or nothing when the system gives no thread or when only one CPU is
// ours (taskset, a cpuset): a second thread would only take turns with the
// first, at the cost of two task switches a job. The caller then does the job
// itself.
std::unique_ptr<BackgroundTask> tryBackgroundTask();

}  // namespace varnok
