#include "base/signals.hpp"

#include <csignal>
#include <initializer_list>

namespace varnok {

namespace {
volatile std::sig_atomic_t received = 0;

void remember(int signalNumber) {
  if (received == 0) received = signalNumber;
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
}

int pendingSignal() {
  return received;
}

}  // namespace varnok
