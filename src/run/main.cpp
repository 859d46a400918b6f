// Without arguments the program is the dialogue: the full-screen front end
// when standard input is a terminal (drawing on it even when standard output
// is redirected), otherwise the headless one, for scripts. With them, the
// usage, the version, or the same copy without a dialogue (command_line.hpp).
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/signals.hpp"
#include "console/headless_front_end.hpp"
#include "console/terminal/curses_front_end.hpp"
#include "files/own_streams.hpp"
#include "run/command_copy.hpp"
#include "run/command_line.hpp"
#include "run/inspection.hpp"
#include "run/messages.hpp"
#include "run/run_flow.hpp"

namespace {

// The whole program as its user meets it: the dialogue, the copy and the
// final screen, in the front end that standard input calls for.
int runInteractively(varnok::CopyRules rules) {
  std::unique_ptr<varnok::FrontEnd> frontEnd;
  std::FILE* terminal = nullptr;
  if (::isatty(STDIN_FILENO)) {
    // Keys from a terminal: the screen goes there, even when standard output
    // is redirected (varnok > log); the final screen then goes to the log.
    const bool redirected = !::isatty(STDOUT_FILENO);
    terminal = redirected ? std::fopen("/dev/tty", "w") : stdout;
    if (terminal != nullptr) {
      std::string whyNot;
      frontEnd = varnok::makeCursesFrontEnd(terminal, redirected, whyNot);
      if (!frontEnd) {
        varnok::sayOnStandardError(whyNot);
        if (terminal != stdout) std::fclose(terminal);
        return 1;
      }
    }
  }
  if (!frontEnd) {
    frontEnd = std::make_unique<varnok::HeadlessFrontEnd>(STDIN_FILENO, STDOUT_FILENO);
  }
  // The final screen goes to standard output in either front end.
  const varnok::OwnStreams own(
      {.standardOutput = true, .terminalFd = terminal != nullptr ? ::fileno(terminal) : -1});
  varnok::TextConsole console(*frontEnd);
  varnok::RunFlow flow(console, own, rules);
  int status = flow.runProgram();
  // The final screen is the run's report: a script must not take its loss for
  // a success.
  if (const int error = console.finish()) {
    varnok::sayOnStandardError(std::string("the final screen could not be written: ") +
                               std::strerror(error));
    if (status == 0) status = 1;
  }
  // After the final screen, so that it is the last line the user sees.
  if (const std::string note = frontEnd->closingNote(); !note.empty()) {
    varnok::sayOnStandardError(note);
  }
  frontEnd.reset();
  if (terminal != nullptr && terminal != stdout) std::fclose(terminal);
  return status;
}

}  // namespace

int runVarnok(int argc, char** argv) {
  const varnok::ClosedStreams closed = varnok::reserveStandardStreams();
  varnok::installSignalFlags();
  const varnok::CommandLine line =
      varnok::parseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  switch (line.mode) {
    case varnok::CommandLine::Mode::dialogue:
      return runInteractively(varnok::copyRulesOf(line));
    case varnok::CommandLine::Mode::help:
      std::fputs(varnok::kUsage, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case varnok::CommandLine::Mode::version:
      std::fputs(varnok::kVersionText, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case varnok::CommandLine::Mode::copy:
      // Standard output holds the records only, when it holds anything.
      return varnok::runCommandCopy(
          line, varnok::OwnStreams({.standardOutput = false, .terminalFd = -1}), closed);
    case varnok::CommandLine::Mode::profile:
      return varnok::runProfile(line, closed);
    case varnok::CommandLine::Mode::check:
      return varnok::runCheck(line, closed);
    case varnok::CommandLine::Mode::wrong:
      break;
  }
  varnok::sayOnStandardError(line.wrong + "\nTry 'varnok --help'.");
  return 2;
}

int main(int argc, char** argv) {
  // What the run cannot report itself (no memory or no thread before the run
  // could start): one line, with the terminal restored by the unwinding.
  try {
    return runVarnok(argc, argv);
  } catch (const std::bad_alloc&) {
    varnok::sayOnStandardError("out of memory");
  } catch (const std::exception& error) {
    varnok::sayOnStandardError(error.what());
  }
  return 1;
}
