// The program takes no arguments and reads no environment: it is the dialogue.
// The full-screen front end runs when standard input and output are both
// terminals; otherwise the headless one, for scripts.
#include <unistd.h>

#include <memory>

#include "base/signals.hpp"
#include "console/headless_front_end.hpp"
#include "console/terminal/curses_front_end.hpp"
#include "run/run_flow.hpp"

int main() {
  varnok::installSignalFlags();
  std::unique_ptr<varnok::FrontEnd> frontEnd;
  if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
    frontEnd = varnok::makeCursesFrontEnd();
  }
  if (!frontEnd) frontEnd = std::make_unique<varnok::HeadlessFrontEnd>(STDIN_FILENO, STDOUT_FILENO);
  varnok::TextConsole console(*frontEnd);
  varnok::RunFlow flow(console);
  const int status = flow.runProgram();
  console.finish();
  return status;
}
