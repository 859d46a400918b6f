#include "base/signals.hpp"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace varnok {

namespace {
// Lock-free, so the handler may set it; atomic, because the writer thread
// reads it too (a writer blocked on a stalled reader gives up when it is set).
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free);

void remember(int signalNumber) {
  int none = 0;
  received.compare_exchange_strong(none, signalNumber);
}

std::atomic<bool> stopRequested{false};
std::atomic<bool> continued{false};
static_assert(std::atomic<bool>::is_always_lock_free);

std::atomic<bool> windowChanged{false};

void noteWindowChange(int) {
  windowChanged.store(true, std::memory_order_relaxed);
}

void noteStop(int) {
  stopRequested.store(true, std::memory_order_relaxed);
}
void noteContinue(int) {
  continued.store(true, std::memory_order_relaxed);
}

void setAction(int signalNumber, void (*handler)(int), struct sigaction* before = nullptr) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(signalNumber, &action, before);
}
}  // namespace

void installSignalFlags() {
  struct sigaction action {};
  action.sa_handler = remember;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int signalNumber : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
    sigaction(signalNumber, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  // A write past the file size limit then fails with EFBIG, reported as a
  // full disk, instead of killing the program mid-record.
  sigaction(SIGXFSZ, &ignore, nullptr);
}

int pendingSignal() {
  return received.load(std::memory_order_relaxed);
}

bool catchStopAndContinue() {
  struct sigaction before {};
  sigaction(SIGTSTP, nullptr, &before);
  if (before.sa_handler == SIG_IGN) return false;
  setAction(SIGTSTP, noteStop);
  setAction(SIGCONT, noteContinue);
  return true;
}

void releaseStopAndContinue() {
  struct sigaction now {};
  sigaction(SIGTSTP, nullptr, &now);
  if (now.sa_handler == noteStop) setAction(SIGTSTP, SIG_DFL);
  sigaction(SIGCONT, nullptr, &now);
  if (now.sa_handler == noteContinue) setAction(SIGCONT, SIG_DFL);
}

void catchWindowChange() {
  struct sigaction action {};
  action.sa_handler = noteWindowChange;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
}

bool takeWindowChanged() {
  return windowChanged.exchange(false, std::memory_order_relaxed);
}

bool takeStopRequest() {
  return stopRequested.exchange(false, std::memory_order_relaxed);
}

bool takeContinued() {
  return continued.exchange(false, std::memory_order_relaxed);
}

void stopAsTerminalStopDoes() {
  struct sigaction ours {};
  setAction(SIGTSTP, SIG_DFL, &ours);
  // Delivered to this thread before raise returns, so the process stops here.
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
}

}  // namespace varnok
