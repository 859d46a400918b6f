// The two looks at an input that write no file: --profile, a picture of its
// columns, and --check, what a copy with a given cut would do. Each reads the
// input once by the same record rule as the copy and writes its report to
// standard output; the status says how it went (0, or 1 with a failure's line
// on standard error; --check gives 1 too when a copy would fail).
#pragma once

#include "files/own_streams.hpp"
#include "run/command_line.hpp"

namespace varnok {

int runProfile(const CommandLine& line, ClosedStreams closed);
int runCheck(const CommandLine& line, ClosedStreams closed);

}  // namespace varnok
