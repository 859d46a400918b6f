// The real binary started headless with its keys through a pipe the test
// holds, so that a test can type at the moment it chooses and catch the
// program blocked where it wants it, never by timing.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/programs.hpp"

namespace varnok::testing {

// Waits until process `pid` is blocked in read(2) or pread(2) on its keys
// (`keys` true: descriptor 0), or in those or poll(2) on another descriptor,
// with nothing left unread in `pipe`; false after twenty seconds.
inline bool waitUntilWaiting(pid_t pid, bool keys, int pipe) {
  for (int i = 0; i < 4000; ++i) {
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    std::string number, first;
    syscall >> number >> first;
    int unread = 1;
    ::ioctl(pipe, FIONREAD, &unread);
    const bool waiting = number == "0" || number == "17" || (!keys && number == "7");
    if (waiting && (first == "0x0") == keys && unread == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

inline void writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The program, started headless with its keys and its input through pipes.
class Program {
 public:
  explicit Program(const std::filesystem::path& dir) {
    int keys[2];
    EXPECT_EQ(::pipe(keys), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(keys[0], 0);
      ::close(keys[0]);
      ::close(keys[1]);
      const int screen = ::open((dir / "screen").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(screen, 1);
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      const std::string binary = varnok::testing::programPath("VARNOK_BINARY", "varnok");
      ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(keys[0]);
    keys_ = keys[1];
  }
  ~Program() {
    if (keys_ >= 0) ::close(keys_);
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  void type(const std::string& keys) { writeAll(keys_, keys); }
  // See waitUntilWaiting.
  bool waitReading(bool keys, int pipe) { return waitUntilWaiting(pid_, keys, pipe); }
  int keysFd() const { return keys_; }
  // Sends the signal and gives the exit status; -1 when the program does not
  // end within ten seconds (it is then killed).
  int stop(int signalNumber) {
    ::kill(pid_, signalNumber);
    return waitForExit();
  }
  // The exit status (1000 + N after a signal N); -1 when the program does not
  // end within ten seconds (it is then killed).
  int waitForExit() {
    int status = 0;
    for (int i = 0; i < 2000; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int keys_ = -1;
  bool ended_ = false;
};

}  // namespace varnok::testing
