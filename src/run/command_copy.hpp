// The copy the command line asks for: the dialogue's rules without the
// dialogue. The names are Linux names, taken byte for byte as the shell gave
// them (not as typed answers are read); the output is checked against the
// input, the records cut, counted and written as in a run with
// viewing off. A failure is one line on standard error; a signal ends the
// copy as in the dialogue, with the output written out and closed.
#pragma once

#include "files/own_streams.hpp"
#include "run/command_line.hpp"

namespace varnok {

// Gives the exit status: 0, 1 after a failure, 128 + N after the signal N.
// `own`: what the output may not be besides the input; `closed`: the streams
// closed at the start, where the summary cannot go.
int runCommandCopy(const CommandLine& line, const OwnStreams& own, ClosedStreams closed);

}  // namespace varnok
