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

}  // namespace varnok
