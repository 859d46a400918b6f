// A process seen from outside, through /proc: the system call each thread sits
// in and how many reads it made, so that a test waits for the state it is
// about (blocked reading its keys, say) instead of for a stretch of time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <vector>

#include "support/waiting.hpp"

namespace varnok::testing {

struct ThreadState {
  bool present = false;  // false once the thread is gone
  char state = '?';      // as /proc/PID/stat gives it: R running, S asleep, Z ended, ...
  long call = -1;        // the system call it sits in; -1 when it runs outside one
  unsigned long firstArgument = 0;
};

// The main thread of `pid` (the thread `thread` of it, when given).
ThreadState lookAt(pid_t pid, pid_t thread = 0);
std::vector<ThreadState> threadsOf(pid_t pid);

struct ReadCounts {
  long long calls = -1;  // read system calls finished, successful or not
  long long bytes = -1;  // bytes they gave
};
ReadCounts readsOf(pid_t pid);

bool isReadCall(long call);  // read(2), pread(2)
bool isPollCall(long call);  // poll(2), ppoll(2)
bool isFutexCall(long call);

// Bytes waiting unread in a pipe, FIFO or terminal.
int unreadIn(int fd);

// One look: `pid` sits asleep waiting for input (`keys`: a read of descriptor
// 0; otherwise a read of another descriptor or a poll of anything) while
// `nothingPending` holds. The process is looked at before and after that
// check: the same call both times, and no read finished in between.
bool sitsWaiting(pid_t pid, bool keys, const std::function<bool()>& nothingPending);

// Waits until `pid` sits waiting so, with nothing left unread in `pipe` (the
// far end of what it reads; -1 for none); false when the guard passed first.
bool waitUntilWaiting(pid_t pid, bool keys, int pipe, std::chrono::milliseconds guard = kGuard);

}  // namespace varnok::testing
