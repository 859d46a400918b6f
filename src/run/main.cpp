// The program takes no arguments and reads no environment: it is the dialogue.
// The full-screen front end runs when standard input and output are both
// terminals; otherwise the headless one, for scripts.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "base/signals.hpp"
#include "console/headless_front_end.hpp"
#include "console/terminal/curses_front_end.hpp"
#include "run/run_flow.hpp"

namespace {

int runVarnok() {
  varnok::installSignalFlags();
  std::unique_ptr<varnok::FrontEnd> frontEnd;
  if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
    frontEnd = varnok::makeCursesFrontEnd();
  }
  if (!frontEnd) frontEnd = std::make_unique<varnok::HeadlessFrontEnd>(STDIN_FILENO, STDOUT_FILENO);
  varnok::TextConsole console(*frontEnd);
  varnok::RunFlow flow(console);
  int status = flow.runProgram();
  // The final screen is the run's report: a script must not take its loss for
  // a success.
  if (const int error = console.finish()) {
    std::fprintf(stderr, "varnok: the final screen could not be written: %s\n",
                 std::strerror(error));
    if (status == 0) status = 1;
  }
  return status;
}

}  // namespace

int main() {
  // What the run cannot report itself (no memory or no thread before the run
  // could start): one line, with the terminal restored by the unwinding.
  try {
    return runVarnok();
  } catch (const std::bad_alloc&) {
    std::fputs("varnok: out of memory\n", stderr);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "varnok: %s\n", error.what());
  }
  return 1;
}
