// How a process ended: it exited with a status, or a signal ended it. The two
// never compare equal, whatever the numbers, so that the program's own status
// 128 + N after it caught a signal N is never taken for a death by that signal.
#pragma once

#include <sys/wait.h>

#include <cstring>
#include <ostream>

namespace varnok::testing {

struct Exit {
  enum Kind { exited, signalled, stillRunning };
  Kind kind = stillRunning;  // stillRunning: it did not end by the deadline (then killed)
  int number = 0;            // the exit status, or the signal

  static Exit fromWaitStatus(int status) {
    if (WIFEXITED(status)) return Exit{exited, WEXITSTATUS(status)};
    if (WIFSIGNALED(status)) return Exit{signalled, WTERMSIG(status)};
    return Exit{};
  }

  bool operator==(const Exit&) const = default;
  // A bare number is an exit status: it never matches a death by a signal.
  bool operator==(int status) const { return kind == exited && number == status; }

  friend std::ostream& operator<<(std::ostream& out, const Exit& exit) {
    switch (exit.kind) {
      case exited:
        return out << "exited with " << exit.number;
      case signalled:
        return out << "ended by signal " << exit.number << " (" << ::strsignal(exit.number) << ")";
      case stillRunning:
        break;
    }
    return out << "still running at the deadline";
  }
};

inline Exit exitedWith(int status) {
  return Exit{Exit::exited, status};
}
inline Exit endedBySignal(int signalNumber) {
  return Exit{Exit::signalled, signalNumber};
}

}  // namespace varnok::testing
