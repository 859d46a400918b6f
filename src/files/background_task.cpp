#include "files/background_task.hpp"

#include <sched.h>
#include <signal.h>

#include <initializer_list>
#include <system_error>

namespace varnok {

BackgroundTask::BackgroundTask() {
  sigset_t all, before;
  sigfillset(&all);
  // Those a fault raises stay open: blocked, they would kill the program
  // before any handler could see them.
  for (int fault : {SIGBUS, SIGSEGV, SIGFPE, SIGILL}) sigdelset(&all, fault);
  pthread_sigmask(SIG_SETMASK, &all, &before);  // the new thread inherits it
  try {
    thread_ = std::thread([this] { work(); });
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

namespace {

bool anotherCpuIsOurs() {
  cpu_set_t ours;
  // A system with more CPUs than the set holds has more than one.
  return ::sched_getaffinity(0, sizeof ours, &ours) != 0 || CPU_COUNT(&ours) > 1;
}

}  // namespace

std::unique_ptr<BackgroundTask> tryBackgroundTask() {
  if (!anotherCpuIsOurs()) return nullptr;
  try {
    return std::make_unique<BackgroundTask>();
  } catch (const std::system_error&) {
    return nullptr;
  }
}

BackgroundTask::~BackgroundTask() {
  wait();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  thread_.join();
}

void BackgroundTask::start(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  ++started_;
  queued_.notify_all();
}

void BackgroundTask::waitForOldest() {
  if (waited_ == started_) return;
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return done_ > waited_; });
  ++waited_;
}

void BackgroundTask::wait() {
  while (waited_ != started_) waitForOldest();
}

void BackgroundTask::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
    if (jobs_.empty()) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
    ++done_;
    finished_.notify_all();
  }
}

}  // namespace varnok
