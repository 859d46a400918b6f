// The real binary run headless: its keys on standard input, the screen and
// standard error into files in the test's folder.
#pragma once

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/program.hpp"
#include "support/text_files.hpp"

namespace varnok::testing {

struct HeadlessRun {
  Exit status{};
  std::string screen{};  // standard output, when it went to a file in the folder
  std::string errors{};  // standard error
};

struct HeadlessOptions {
  // Blank-separated words before the program, without quoting: NAME=value
  // assignments, then a command it runs under ("setpriv ... prlimit ...").
  std::string prefix{};
  std::vector<std::string> environment{};  // as ProgramStart's
  std::vector<Limit> limits{};
  std::chrono::milliseconds deadline = kEndGuard;
  std::filesystem::path screenTo = "screen";  // standard output: in the folder, or a device
  std::string binary = varnokBinary();
  std::vector<std::string> arguments{};  // the program's words: the dialogue's rules
};

// Runs the program in `dir` with `keys` on standard input.
inline HeadlessRun runHeadless(const std::filesystem::path& dir, const std::string& keys,
                               const HeadlessOptions& options = {}) {
  ProgramStart start{.binary = options.binary,
                     .arguments = options.arguments,
                     .folder = dir,
                     .input = Stream::bytes(keys),
                     .output = Stream::file(options.screenTo),
                     .errors = Stream::file("errors"),
                     .limits = options.limits};
  std::istringstream words(options.prefix);
  for (std::string word; words >> word;) {
    if (start.through.empty() && word.find('=') != std::string::npos) {
      start.environment.push_back(word);
    } else {
      start.through.push_back(word);
    }
  }
  start.environment.insert(start.environment.end(), options.environment.begin(),
                           options.environment.end());
  Program program(start);
  HeadlessRun run{program.wait(options.deadline)};
  if (options.screenTo.is_relative()) run.screen = slurp(dir / options.screenTo);
  run.errors = slurp(dir / "errors");
  return run;
}

// The dialogue headless with its keys typed by the test through a pipe
// (Program::type), the screen into the folder's file "screen".
inline ProgramStart typedHeadless(const std::filesystem::path& dir) {
  return ProgramStart{.folder = dir,
                      .environment = {"ASAN_OPTIONS=detect_leaks=0"},
                      .input = Stream::pipe(),
                      .output = Stream::file("screen")};
}

}  // namespace varnok::testing
