#include "files/background_task.hpp"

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

std::unique_ptr<BackgroundTask> tryBackgroundTask() {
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
  changed_.notify_all();
  thread_.join();
}

void BackgroundTask::start(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    job_ = std::move(job);
    done_ = false;
  }
  busy_ = true;
  changed_.notify_all();
}

void BackgroundTask::wait() {
  if (!busy_) return;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return done_; });
  busy_ = false;
}

void BackgroundTask::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return job_ || stopping_; });
    if (!job_) return;
    std::function<void()> job = std::move(job_);
    job_ = nullptr;
    lock.unlock();
    job();
    lock.lock();
    done_ = true;
    changed_.notify_all();
  }
}

}  // namespace varnok
