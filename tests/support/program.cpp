#include "support/program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/process_state.hpp"

extern char** environ;

namespace varnok::testing {

namespace {

// A stream made ready before the child starts, so that the child has only to
// put it in place: see ChildPlan.
struct Prepared {
  Stream::Kind kind = Stream::Kind::inherited;
  std::string path;
  int fd = -1;        // the child's end, or the bytes, or the test's descriptor
  int testsEnd = -1;  // a pipe's end that stays with the test
};

// `target`: 0, 1 or 2, the standard stream it becomes.
Prepared prepare(const Stream& stream, int target) {
  Prepared ready{.kind = stream.kind, .path = stream.path.string()};
  switch (stream.kind) {
    case Stream::Kind::bytes: {
      if (target != 0) throw std::logic_error("bytes are for standard input only");
      ready.fd = ::memfd_create("input", MFD_CLOEXEC);
      if (ready.fd < 0) throw std::runtime_error("memfd_create failed");
      for (std::size_t done = 0; done < stream.content.size();) {
        const ssize_t n =
            ::write(ready.fd, stream.content.data() + done, stream.content.size() - done);
        if (n <= 0) throw std::runtime_error("writing the input failed");
        done += static_cast<std::size_t>(n);
      }
      ::lseek(ready.fd, 0, SEEK_SET);
      break;
    }
    case Stream::Kind::pipe: {
      // The test types into standard input and reads standard output.
      if (target == 2) throw std::logic_error("a pipe is for standard input or output only");
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
      ready.fd = target == 0 ? ends[0] : ends[1];
      ready.testsEnd = target == 0 ? ends[1] : ends[0];
      if (target == 1) ::fcntl(ready.testsEnd, F_SETFL, O_NONBLOCK);
      break;
    }
    case Stream::Kind::descriptor:
      ready.fd = stream.fd;
      break;
    default:
      break;
  }
  return ready;
}

// The variables of the test's environment with `changes` applied.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  for (const std::string& change : changes) {
    const std::string name = change.substr(0, change.find('='));
    std::erase_if(entries, [&](const std::string& entry) {
      return entry.compare(0, name.size() + 1, name + "=") == 0;
    });
    if (change.find('=') != std::string::npos) entries.push_back(change);
  }
  return entries;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> list;
  for (std::string& s : strings) list.push_back(s.data());
  list.push_back(nullptr);
  return list;
}

// Everything the child needs, made before it starts: it shares the test's
// memory until its exec (as posix_spawn's child does, and for the same
// reason: a copy of a sanitized test's address space costs far more than the
// run itself), so it allocates nothing and calls only the system.
struct ChildPlan {
  const char* folder;
  const Prepared* streams;  // 0, 1 and 2
  const Limit* limits;
  std::size_t limitCount;
  bool controllingTerminal;
  const char* executable;
  char* const* argv;
  char* const* envp;
  // Set by the child when a step fails; the exec leaves them as they are.
  int failedStep = -1;
  int error = 0;
};
const char* const kSteps[] = {"chdir", "open", "dup2", "setrlimit", "setsid", "TIOCSCTTY", "exec"};

[[noreturn]] __attribute__((no_sanitize("address", "undefined"))) void failInChild(ChildPlan& plan,
                                                                                   int step) {
  plan.error = errno;
  plan.failedStep = step;
  ::_exit(127);
}

__attribute__((no_sanitize("address", "undefined"))) void putInPlace(ChildPlan& plan, int target) {
  const Prepared& stream = plan.streams[target];
  int fd = -1;
  switch (stream.kind) {
    case Stream::Kind::inherited:
    case Stream::Kind::closed:
      return;
    case Stream::Kind::file:
    case Stream::Kind::appended: {
      const int flags = target == 0                         ? O_RDONLY
                        : stream.kind == Stream::Kind::file ? O_WRONLY | O_CREAT | O_TRUNC
                                                            : O_WRONLY | O_CREAT | O_APPEND;
      fd = ::open(stream.path.c_str(), flags | O_NOCTTY | O_CLOEXEC, 0644);
      if (fd < 0) failInChild(plan, 1);
      break;
    }
    default:
      fd = stream.fd;
      break;
  }
  if (fd == target) {
    ::fcntl(fd, F_SETFD, 0);
  } else if (::dup2(fd, target) < 0) {
    failInChild(plan, 2);
  }
}

__attribute__((no_sanitize("address", "undefined"))) int startChild(void* argument) {
  ChildPlan& plan = *static_cast<ChildPlan*>(argument);
  // The program starts as from a shell: no signal caught, ignored or blocked
  // (the test's handlers are code of the test's, not to run here), and none of
  // the test's descriptors.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    ::sigaction(signalNumber, &byDefault, nullptr);
  }
  if (plan.folder[0] != '\0' && ::chdir(plan.folder) != 0) failInChild(plan, 0);
  // The closed ones last, so that no file opened for another lands there.
  for (int target = 0; target < 3; ++target) {
    if (plan.streams[target].kind != Stream::Kind::closed) putInPlace(plan, target);
  }
  for (int target = 0; target < 3; ++target) {
    if (plan.streams[target].kind == Stream::Kind::closed) ::close(target);
  }
  for (std::size_t i = 0; i < plan.limitCount; ++i) {
    const rlimit value{plan.limits[i].value, plan.limits[i].value};
    if (::setrlimit(plan.limits[i].resource, &value) != 0) failInChild(plan, 3);
  }
  if (plan.controllingTerminal) {
    if (::setsid() < 0) failInChild(plan, 4);
    if (::ioctl(0, TIOCSCTTY, 0) != 0) failInChild(plan, 5);
  }
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(plan.executable, plan.argv, plan.envp);
  failInChild(plan, 6);
}

}  // namespace

std::string onPath(const std::string& command) {
  if (command.find('/') != std::string::npos) return command;
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= folders.size();) {
    const std::size_t colon = std::min(folders.find(':', at), folders.size());
    const std::string candidate = folders.substr(at, colon - at) + "/" + command;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = colon + 1;
  }
  throw std::runtime_error(command + " is not on PATH");
}

Program::Program(const ProgramStart& start) {
  const Prepared streams[3] = {prepare(start.input, 0), prepare(start.output, 1),
                               prepare(start.errors, 2)};
  std::vector<std::string> arguments = start.through;
  std::string executable = start.binary;
  if (!start.through.empty()) executable = onPath(start.through.front());
  arguments.push_back(start.binary);
  arguments.insert(arguments.end(), start.arguments.begin(), start.arguments.end());
  std::vector<std::string> environment = environmentWith(start.environment);
  const std::vector<char*> argv = pointers(arguments);
  const std::vector<char*> envp = pointers(environment);
  const std::string folder = start.folder.string();
  ChildPlan plan{.folder = folder.c_str(),
                 .streams = streams,
                 .limits = start.limits.data(),
                 .limitCount = start.limits.size(),
                 .controllingTerminal = start.controllingTerminal,
                 .executable = executable.c_str(),
                 .argv = argv.data(),
                 .envp = envp.data()};

  constexpr std::size_t kStack = 256 * 1024;
  void* stack = ::mmap(nullptr, kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (stack == MAP_FAILED) throw std::runtime_error("no stack for the child");
  // No signal of the test's may run on the child's side before its handlers
  // are reset there.
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  // Returns once the child has gone through its exec, or ended.
  pid_ = ::clone(startChild, static_cast<char*>(stack) + kStack, CLONE_VM | CLONE_VFORK | SIGCHLD,
                 &plan);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::munmap(stack, kStack);

  for (const Prepared& stream : streams) {
    if (stream.kind == Stream::Kind::bytes || stream.kind == Stream::Kind::pipe) ::close(stream.fd);
  }
  inputPipe_ = streams[0].testsEnd;
  outputPipe_ = streams[1].testsEnd;
  if (pid_ < 0 || plan.failedStep >= 0) {
    const std::string why =
        pid_ < 0 ? std::string("clone failed")
                 : std::string(kSteps[plan.failedStep]) + ": " + std::strerror(plan.error);
    if (pid_ > 0) reap(true);
    closeInput();
    if (outputPipe_ >= 0) ::close(outputPipe_);
    throw std::runtime_error("could not start " + start.binary + ": " + why);
  }
#ifdef SYS_pidfd_open
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
#endif
}

Program::~Program() {
  if (!exit_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
  closeInput();
  if (outputPipe_ >= 0) ::close(outputPipe_);
  if (pidfd_ >= 0) ::close(pidfd_);
}

bool Program::type(std::string_view bytes) {
  if (inputPipe_ < 0) return false;
  // A program that has stopped reading gives EPIPE here, not a SIGPIPE that
  // would end the test.
  sigset_t pipeSignal, before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  bool all = true;
  while (!bytes.empty()) {
    const ssize_t n = ::write(inputPipe_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      all = false;
      if (errno == EPIPE) {
        const timespec now{};
        ::sigtimedwait(&pipeSignal, nullptr, &now);
      }
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return all;
}

void Program::closeInput() {
  if (inputPipe_ >= 0) ::close(inputPipe_);
  inputPipe_ = -1;
}

void Program::signal(int signalNumber) {
  if (!exit_) ::kill(pid_, signalNumber);
}

bool Program::reap(bool block) {
  if (exit_) return true;
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got != pid_) return false;
  exit_ = Exit::fromWaitStatus(status);
  return true;
}

void Program::readOutput() {
  if (outputPipe_ < 0) return;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(outputPipe_, buffer, sizeof buffer);
    if (got > 0) {
      output_.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) {  // every writer gone
      ::close(outputPipe_);
      outputPipe_ = -1;
    }
    return;
  }
}

std::optional<Exit> Program::ended() {
  readOutput();
  if (reap(false)) readOutput();
  return exit_;
}

Exit Program::wait(std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!ended()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid_, SIGKILL);
      reap(true);
      readOutput();
      return Exit{};
    }
    pollfd watched[2];
    nfds_t count = 0;
    if (pidfd_ >= 0) watched[count++] = pollfd{pidfd_, POLLIN, 0};
    if (outputPipe_ >= 0) watched[count++] = pollfd{outputPipe_, POLLIN, 0};
    // Without a descriptor for the end, the end is looked for every 5 ms.
    const auto most =
        pidfd_ >= 0 ? left.count() : std::min<decltype(left.count())>(left.count(), 5);
    ::poll(watched, count, static_cast<int>(most));
  }
  return *exit_;
}

bool Program::waitForKeys() {
  return waitUntilWaiting(pid_, true, inputPipe_);
}

bool Program::waitForInput(int feed) {
  return waitUntilWaiting(pid_, false, feed);
}

}  // namespace varnok::testing
