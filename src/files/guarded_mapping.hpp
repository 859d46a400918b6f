// Memory mapped from a file faults with SIGBUS where the file fails under it:
// a read error of the device, or a file cut short by another program. Windows
// mapped here are guarded: a bus error inside one turns the rest of that
// window into zeros and marks it failed, so the reader can report a failure
// instead of the program dying. A bus error anywhere else is handled as it
// would have been without this (the terminal restored, the program killed).
//
// Threads: any thread may map, fault in, test and unmap its own windows; the
// handler runs on the thread that faulted, which must not block SIGBUS.
//
// Order: the handler is installed at the first guarded window, after the
// terminal session installed its crash handler (at start), and passes every
// bus error that is not its own to that one. A crash handler installed after
// this one would replace it, and a failing device would kill the program.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace varnok {

struct GuardedWindow {
  const char* address = nullptr;
  std::size_t length = 0;
  int slot = -1;
  explicit operator bool() const { return address != nullptr; }
};

// Installs the handler (once; call it on the main thread before any mapping).
void guardBusErrors();

// `length` bytes of `fd` from `at`, read-only; empty when the system refuses
// (or every guard is in use: at most four windows at a time).
GuardedWindow mapGuarded(int fd, off_t at, std::size_t length);
void unmapGuarded(GuardedWindow& window);

// Touches every page, so that the pages are read in and mapped now rather than
// when the records reach them; a failure turns the rest into zeros.
void faultIn(const GuardedWindow& window);

// Whether a bus error has struck the window since it was mapped.
bool windowFailed(const GuardedWindow& window);

}  // namespace varnok
