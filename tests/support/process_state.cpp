/*
 * Reads from /proc what a process is doing at the moment, so that a test can act once the program
 * is really blocked rather than after a guessed delay. lookAt takes one snapshot of a thread and
 * readsOf the process's read counters; sitsWaiting combines two snapshots with the counters to
 * rule out a chance match, and waitUntilWaiting repeats that until it holds or the time is up. A
 * process that has gone gives empty results, which count as not waiting.
 */
#include "support/process_state.hpp"

#include <sys/ioctl.h>
#include <sys/syscall.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace varnok::testing {

namespace {

std::string procFolder(pid_t pid, pid_t thread) {
  std::string folder = "/proc/" + std::to_string(pid);
  if (thread != 0) folder += "/task/" + std::to_string(thread);
  return folder;
}

}  // namespace

ThreadState lookAt(pid_t pid, pid_t thread) {
  ThreadState seen;
  const std::string folder = procFolder(pid, thread);
  std::ifstream syscall(folder + "/syscall");
  std::string number, first;
  // Nothing can be read once the thread has ended; the result then goes back without being marked
  // present.
  if (!(syscall >> number)) return seen;
  // A thread on the processor has the word "running" here instead of a call number, which
  // std::stol would throw on.
  if (number != "running") {
    syscall >> first;
    seen.call = std::stol(number);
    seen.firstArgument = first.empty() ? 0 : std::stoul(first, nullptr, 16);
  }
  std::ifstream stat(folder + "/stat");
  std::string line;
  std::getline(stat, line);
  // "PID (NAME) STATE ...": the name may hold blanks and parentheses.
  const std::size_t close = line.rfind(')');
  // Searching from the right finds the end of the name: in "12 (a) b) S 1" the last parenthesis
  // comes before " S". The length check keeps the state letter inside the line.
  if (close == std::string::npos || close + 2 >= line.size()) return seen;
  seen.state = line[close + 2];
  seen.present = true;
  return seen;
}

std::vector<ThreadState> threadsOf(pid_t pid) {
  std::vector<ThreadState> threads;
  std::error_code error;
  // With the error code a missing folder gives an empty list instead of an exception. A thread
  // that ends after being listed is still added, but not as present.
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    threads.push_back(lookAt(pid, static_cast<pid_t>(std::stol(entry.path().filename()))));
  }
  return threads;
}

ReadCounts readsOf(pid_t pid) {
  ReadCounts counts;
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value) {
    if (name == "syscr:") counts.calls = value;
    if (name == "rchar:") counts.bytes = value;
  }
  return counts;
}

bool isReadCall(long call) {
  return call == SYS_read || call == SYS_pread64;
}

bool isPollCall(long call) {
#ifdef SYS_poll
  if (call == SYS_poll) return true;
#endif
  return call == SYS_ppoll;
}

bool isFutexCall(long call) {
  return call == SYS_futex;
}

// Gives -1 when the descriptor cannot be asked, so that a failure is not taken for an empty pipe.
int unreadIn(int fd) {
  int unread = 0;
  return ::ioctl(fd, FIONREAD, &unread) == 0 ? unread : -1;
}

bool sitsWaiting(pid_t pid, bool keys, const std::function<bool()>& nothingPending) {
  const auto waiting = [keys](const ThreadState& thread) {
    if (!thread.present || thread.state != 'S') return false;
    if (keys) return isReadCall(thread.call) && thread.firstArgument == 0;
    return isPollCall(thread.call) || (isReadCall(thread.call) && thread.firstArgument != 0);
  };
  // The order matters: the counter is taken before the first look and compared after the second. A
  // thread that woke, read and blocked again in between looks the same both times, and only the
  // higher count gives it away.
  const long long readsBefore = readsOf(pid).calls;
  const ThreadState before = lookAt(pid);
  if (!waiting(before) || !nothingPending()) return false;
  const ThreadState after = lookAt(pid);
  return waiting(after) && after.call == before.call && readsOf(pid).calls == readsBefore;
}

bool waitUntilWaiting(pid_t pid, bool keys, int pipe, std::chrono::milliseconds guard) {
  // A negative pipe means there is none to check, so only the state of the process counts.
  return waitUntil(
      [&] { return sitsWaiting(pid, keys, [pipe] { return pipe < 0 || unreadIn(pipe) == 0; }); },
      guard);
}

}  // namespace varnok::testing
