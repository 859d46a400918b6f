// The input a command line names, opened by its record rule: "-" is standard
// input, any other name the file of exactly that name.
#pragma once

#include "files/sequential_file.hpp"
#include "run/command_line.hpp"

namespace varnok {

inline void openInputOf(const CommandLine& line, SequentialFile& input, LineEnds ends,
                        ConsoleDevice* reads = nullptr) {
  if (line.inputName == "-") {
    input.openStandardInput(ends, reads);
  } else {
    input.openForReading(line.inputName, reads, ends, NameRules::exact);
  }
}

}  // namespace varnok
