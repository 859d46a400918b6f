// The real binary run headless by a shell: keys from a file on standard input,
// the screen and standard error into files, all in the test's folder.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/programs.hpp"
#include "support/text_files.hpp"

namespace varnok::testing {

struct HeadlessRun {
  bool exited = false;  // false when a signal ended the shell itself
  int status = -1;      // the exit status (a shell's 128 + N for a signal)
  std::string screen;   // standard output
  std::string errors;   // standard error
};

struct HeadlessOptions {
  // Shell words before the program: "NAME=value ..." assignments, or a
  // command and "&&" (a limit, say).
  std::string prefix;
  int killAfterSeconds = 0;         // 0: no limit
  std::string screenTo = "screen";  // where standard output goes
};

inline std::string varnokBinary() {
  return programPath("VARNOK_BINARY", "varnok");
}

// Runs the program in `dir` with `keys` on standard input.
inline HeadlessRun runHeadless(const std::filesystem::path& dir, const std::string& keys,
                               const HeadlessOptions& options = {}) {
  std::ofstream(dir / "keys", std::ios::binary) << keys;
  std::string command = "cd '" + dir.string() + "' && " + options.prefix + " ";
  if (options.killAfterSeconds > 0) {
    command += "timeout -s KILL " + std::to_string(options.killAfterSeconds) + " ";
  }
  command += "'" + varnokBinary() + "' < keys > '" + options.screenTo + "' 2> errors";
  const int status = std::system(command.c_str());
  HeadlessRun run;
  run.exited = WIFEXITED(status);
  run.status = run.exited ? WEXITSTATUS(status) : -1;
  run.screen = slurp(dir / "screen");
  run.errors = slurp(dir / "errors");
  return run;
}

}  // namespace varnok::testing
