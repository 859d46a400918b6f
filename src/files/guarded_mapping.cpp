#include "files/guarded_mapping.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace varnok {

namespace {

struct Guard {
  std::atomic<std::uintptr_t> begin{0};  // 0 when free
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> failed{false};
};

constexpr int kGuards = 4;
Guard guards[kGuards];
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

std::uintptr_t pageSize = 4096;
struct sigaction before {};
bool installed = false;

void onBusError(int signalNumber, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Guard& guard : guards) {
    const std::uintptr_t begin = guard.begin.load();
    const std::uintptr_t end = guard.end.load();
    if (begin == 0 || at < begin || at >= end) continue;
    // Zeros from the failed page to the window's end, mapped over the file:
    // the access that faulted then reads a zero, and so does all after it.
    const std::uintptr_t page = at & ~(pageSize - 1);
    void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros != MAP_FAILED) {
      guard.failed.store(true);
      return;
    }
  }
  // Not ours: as the handler before this one would have done. Returning with
  // the default action in place faults again and ends the program.
  if (before.sa_flags & SA_SIGINFO) {
    if (before.sa_sigaction != nullptr) before.sa_sigaction(signalNumber, info, context);
    return;
  }
  if (before.sa_handler == SIG_IGN || before.sa_handler == SIG_DFL) {
    ::signal(signalNumber, SIG_DFL);
    return;
  }
  before.sa_handler(signalNumber);
  ::signal(signalNumber, SIG_DFL);
}

}  // namespace

void guardBusErrors() {
  if (installed) return;
  installed = true;
  pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  struct sigaction action {};
  action.sa_sigaction = onBusError;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  ::sigaction(SIGBUS, &action, &before);
}

GuardedWindow mapGuarded(int fd, off_t at, std::size_t length) {
  void* address = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, at);
  if (address == MAP_FAILED) return {};
  const auto begin = reinterpret_cast<std::uintptr_t>(address);
  for (int slot = 0; slot < kGuards; ++slot) {
    // Claimed with a begin no address reaches, then filled in: the handler
    // never sees a guard half written.
    std::uintptr_t free = 0;
    if (!guards[slot].begin.compare_exchange_strong(free, UINTPTR_MAX)) continue;
    guards[slot].end.store(begin + length);
    guards[slot].failed.store(false);
    guards[slot].begin.store(begin);
    return GuardedWindow{static_cast<const char*>(address), length, slot};
  }
  ::munmap(address, length);  // unguarded, it might kill the program
  return {};
}

void unmapGuarded(GuardedWindow& window) {
  if (!window) return;
  ::munmap(const_cast<char*>(window.address), window.length);
  guards[window.slot].begin.store(0);
  window = GuardedWindow{};
}

void faultIn(const GuardedWindow& window) {
  if (!window) return;
#if defined(MADV_POPULATE_READ)
  // One call where the system has it (Linux 5.14 and later); a failure to
  // read is reported, never raised as a bus error.
  if (::madvise(const_cast<char*>(window.address), window.length, MADV_POPULATE_READ) == 0) return;
  if (errno != EINVAL) {
    guards[window.slot].failed.store(true);
    return;
  }
#endif
  const volatile char* bytes = window.address;
  char sink = 0;
  for (std::size_t at = 0; at < window.length; at += pageSize) sink ^= bytes[at];
  (void)sink;
}

bool windowFailed(const GuardedWindow& window) {
  return window && guards[window.slot].failed.load();
}

}  // namespace varnok
