// The one way tests start a program: its arguments, its environment, its three
// standard streams and its resource limits, all set up in the child before it
// runs; its end told apart as an exit status or a signal. The terminal
// emulator starts its programs through it too.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/exit.hpp"
#include "support/programs.hpp"

namespace varnok::testing {

// What one standard stream of the program is.
struct Stream {
  enum class Kind { inherited, closed, file, appended, bytes, pipe, descriptor };

  static Stream inherited() { return {}; }
  static Stream closed() { return {.kind = Kind::closed}; }
  // Read from for standard input; created, or emptied, for the others. A
  // relative name is taken in the program's folder.
  static Stream file(std::filesystem::path path) {
    return {.kind = Kind::file, .path = std::move(path)};
  }
  static Stream appendedTo(std::filesystem::path path) {
    return {.kind = Kind::appended, .path = std::move(path)};
  }
  // Standard input only: these bytes, read as from a file.
  static Stream bytes(std::string bytes) {
    return {.kind = Kind::bytes, .content = std::move(bytes)};
  }
  // A pipe whose other end the test holds: see Program::type, Program::output.
  static Stream pipe() { return {.kind = Kind::pipe}; }
  // A descriptor the test holds (a terminal, say), shared with the program.
  static Stream descriptor(int fd) { return {.kind = Kind::descriptor, .fd = fd}; }

  Kind kind = Kind::inherited;
  std::filesystem::path path{};
  std::string content{};
  int fd = -1;
};

struct Limit {
  int resource;  // RLIMIT_FSIZE, RLIMIT_AS, ...
  rlim_t value;  // soft and hard
};

struct ProgramStart {
  std::string binary = varnokBinary();
  std::vector<std::string> arguments{};  // after the program's name
  std::filesystem::path folder{};        // where it runs; empty: where the test runs
  // NAME=value entries over the test's own environment, in order; a bare NAME
  // takes that variable away.
  std::vector<std::string> environment{};
  Stream input{};
  Stream output{};
  Stream errors{};
  std::vector<Limit> limits{};
  // A command the program runs under (setpriv ..., prlimit ...), looked for on
  // PATH; the program's name and arguments follow its words.
  std::vector<std::string> through{};
  // A session of its own, with its standard input as controlling terminal.
  bool controllingTerminal = false;
};

// The program a command names: itself when it holds a slash, otherwise the
// first one of that name on PATH. Throws std::runtime_error when there is none.
std::string onPath(const std::string& command);

// How long a test waits for a program's end before it gives up on it.
inline constexpr std::chrono::milliseconds kEndGuard = std::chrono::seconds(60);

class Program {
 public:
  // Throws std::runtime_error when the program cannot be started.
  explicit Program(const ProgramStart& start);
  ~Program();  // a program still running is killed
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  // Readable once the program has ended; -1 where the system has none.
  int endDescriptor() const { return pidfd_; }

  // Writes into the input pipe; false when the program no longer reads it.
  bool type(std::string_view bytes);
  void closeInput();
  int inputPipe() const { return inputPipe_; }
  // What came through the output pipe so far (it is read while waiting).
  const std::string& output() const { return output_; }

  void signal(int signalNumber);
  // Waits for the end; after the deadline the program is killed and the
  // answer is Exit::stillRunning.
  Exit wait(std::chrono::milliseconds deadline = kEndGuard);
  Exit stop(int signalNumber) {
    signal(signalNumber);
    return wait();
  }
  // The end when it has come, without waiting.
  std::optional<Exit> ended();

  // Waits until the program sits reading its keys, every byte typed taken.
  bool waitForKeys();
  // Waits until it sits waiting for other input, with nothing left in `feed`.
  bool waitForInput(int feed);

 private:
  bool reap(bool block);
  void readOutput();

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int inputPipe_ = -1;
  int outputPipe_ = -1;
  std::string output_;
  std::optional<Exit> exit_;
};

}  // namespace varnok::testing
