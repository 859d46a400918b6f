// What the command line asks for: nothing (the dialogue), the usage, the
// version, or a copy without a dialogue. A pure rule: the words in, a request
// or what is wrong with them out.
#pragma once

#include <string>
#include <vector>

#include "state/run_state.hpp"

namespace varnok {

struct CommandLine {
  enum class Mode { dialogue, help, version, copy, profile, check, wrong };
  Mode mode = Mode::dialogue;
  // --profile INPUT: a picture of the input's columns; --check INPUT BEGIN
  // END: what a copy with that cut would do. Neither writes a file.
  enum class Inspection { none, profile, check };
  Inspection inspection = Inspection::none;
  bool summary = false;    // --summary: the three summary lines on standard error
  bool progress = false;   // --progress: a progress line on standard error, a terminal
  std::string inputName;   // "-" for standard input
  std::string outputName;  // "-" for standard output
  ColumnRange columns;
  // --lf: LF text, records ended by 10 and written with 10
  LineEnds lineEnds = LineEnds::crOrCrLf;
  // --record-length N: records of N bytes each, no line ends read or written;
  // 0 without it
  int recordLength = 0;
  // --utf8: columns count UTF-8 characters
  ColumnUnit columnUnit = ColumnUnit::byte;
  std::string wrong;  // for Mode::wrong: what is wrong, as one line
};

// The words after the program's name.
CommandLine parseCommandLine(const std::vector<std::string>& words);

// The record rule and the column unit the command line gives.
inline CopyRules copyRulesOf(const CommandLine& line) {
  return CopyRules{RecordFraming{line.lineEnds, line.recordLength}, line.columnUnit};
}

// The usage text, for --help.
extern const char* const kUsage;
// The version and the licence, for --version.
extern const char* const kVersionText;

}  // namespace varnok
