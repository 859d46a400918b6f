// Termination signals only set a flag; the flow notices it at its next key wait,
// poll or blocking call and ends cleanly, with the output file closed.
#pragma once

#include "base/failure.hpp"

namespace varnok {

// Installs flag-setting handlers for SIGTERM, SIGHUP, SIGINT and SIGQUIT
// (without SA_RESTART, so that a blocking read returns) and ignores SIGPIPE
// and SIGXFSZ, so that writing to a closed pipe or past the file size limit
// is reported as a failure.
void installSignalFlags();

// The first termination signal received, or 0. Any thread may ask.
int pendingSignal();

// Job control while the full-screen dialogue holds the terminal: SIGTSTP from
// outside and SIGCONT only set flags (without SA_RESTART, like the others),
// and the front end restores or sets up the terminal when it notices them, at
// its next key wait, poll or wait slice, never halfway through a drawing.
// Gives false, and changes nothing, when SIGTSTP was ignored on entry: the
// program was started with job control off, and Ctrl+Z is then a key.
bool catchStopAndContinue();
// Both back to their default actions.
void releaseStopAndContinue();
// Whether a SIGTSTP came, or a SIGCONT, since the last call; each clears its flag.
bool takeStopRequest();
bool takeContinued();
// Stops the process as SIGTSTP's default action does, and returns once it is
// continued. A process group that no shell watches (orphaned) is not stopped
// by it, as the kernel rules: nobody could continue it.
void stopAsTerminalStopDoes();

// A change of the terminal's size (SIGWINCH) only sets a flag, for a line
// drawn to fit its width; restartable, so that no call is cut short by it.
void catchWindowChange();
// Whether the size changed since the last call; clears the flag.
bool takeWindowChanged();

// The longest any wait (for a FIFO's other end, a stalled reader or writer)
// lasts before it looks at the signal flags and the keyboard again.
inline constexpr int kWaitSliceMilliseconds = 100;

// The exit status of a program ended by the signal `signalNumber`, as the
// shell reports one killed by it.
inline constexpr int statusAfterSignal(int signalNumber) {
  return 128 + signalNumber;
}

// Raises Interruption (signal) once a termination signal has come.
inline void throwIfSignalled() {
  if (const int signalNumber = pendingSignal()) {
    throw Interruption{Interruption::Cause::signal, signalNumber};
  }
}

}  // namespace varnok
