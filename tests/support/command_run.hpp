// The real binary run from the command line as a script runs it, in a test's
// folder: its status and what it wrote to standard error (kept in the folder's
// file "errors").
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/program.hpp"
#include "support/text_files.hpp"

namespace varnok::testing {

struct CommandRun {
  Exit status;
  std::string errors;
};

// Runs the program in `dir` with `words` after its name.
inline CommandRun runCommand(const std::filesystem::path& dir, std::vector<std::string> words,
                             Stream input = Stream::inherited(),
                             Stream output = Stream::inherited()) {
  Program program({.arguments = std::move(words),
                   .folder = dir,
                   .input = std::move(input),
                   .output = std::move(output),
                   .errors = Stream::file("errors")});
  return CommandRun{program.wait(), slurp(dir / "errors")};
}

// The same with `bytes` written into its standard input through a pipe.
inline CommandRun runCommandPiped(const std::filesystem::path& dir, std::vector<std::string> words,
                                  const std::string& bytes, Stream output) {
  Program program({.arguments = std::move(words),
                   .folder = dir,
                   .input = Stream::pipe(),
                   .output = std::move(output),
                   .errors = Stream::file("errors")});
  program.type(bytes);  // a program that failed early stops reading
  program.closeInput();
  return CommandRun{program.wait(), slurp(dir / "errors")};
}

}  // namespace varnok::testing
