// Runs the program in a pseudo-terminal with answers typed at its prompts,
// reads all it draws, and reports how long the run took from the last answer
// to the exit and how many different records-in counts row 5 showed on the way.
//   pty_run PROGRAM DIRECTORY ANSWERS
#include <chrono>
#include <cstdio>
#include <set>
#include <string>

#include "support/answers.hpp"
#include "support/pty_terminal.hpp"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s PROGRAM DIRECTORY ANSWERS\n", argv[0]);
    return 2;
  }
  const std::string answers = varnok::testing::answersFromArgument(argv[3]);
  varnok::testing::PtyTerminal terminal(argv[1], "xterm-256color", argv[2]);
  if (!terminal.settle()) return 3;
  const auto start = std::chrono::steady_clock::now();
  terminal.send(answers);
  std::set<std::string> counts;
  const varnok::testing::Exit exit = terminal.waitForExit(std::chrono::minutes(10), [&] {
    const std::string row = terminal.rowText(5);
    if (row.size() >= 54) counts.insert(row.substr(47));
  });
  // As a shell reports it.
  const int status = exit.kind == varnok::testing::Exit::signalled ? 128 + exit.number
                     : exit.kind == varnok::testing::Exit::exited  ? exit.number
                                                                   : -1;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.3f %zu %d\n", seconds, counts.size(), status);
  return status == 0 ? 0 : 1;
}
