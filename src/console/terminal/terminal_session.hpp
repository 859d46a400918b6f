// The terminal as ncursesw holds it: started once in raw mode, and restored on
// every way out: stop() at the normal end, the destructor when an exception
// unwinds, and a crash signal through a prebuilt restore string and the saved
// terminal modes. A job-control stop restores it too, for as long as the
// program is stopped (suspend, resume). Internal to the terminal front end,
// like every header here.
#pragma once

#include <cstdio>
#include <string>

namespace varnok::terminal {

// How long the bytes of one escape sequence may lie apart: a lone Esc is known
// after this, and sequences whose bytes come 20 ms apart still decode.
inline constexpr int kEscapeDelayMilliseconds = 25;

class TerminalSession {
 public:
  TerminalSession() = default;
  ~TerminalSession() { stop(); }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Starts on the terminal `output` writes to. Gives "" when started, or why
  // not, as a line for the user; nothing is changed then.
  std::string start(std::FILE* output);
  // Leaves the terminal as it was found; harmless when not running. With
  // `cursorRow` (0 the top), the cursor is left at the start of that row.
  void stop(int cursorRow = -1);
  // Whether the terminal shows the program on a screen of its own (xterm's
  // alternate screen), gone at the stop; without one (linux, vt100) what the
  // program drew stays.
  bool hasAlternateScreen() const;
  bool running() const { return running_; }

  // Leaves the terminal as it was found, for the shell, while the program
  // stops; the curses screen is kept for resume().
  void suspend();
  // After a stop: the next refresh sets the program's modes again and sends
  // the whole screen, as what the terminal shows meanwhile is unknown.
  void resume();
  // The byte that suspends the program (the terminal's suspend character as
  // found at the start), or -1 when there is none: disabled in the terminal,
  // or job control off.
  int suspendByte() const { return suspendByte_; }

  bool utf8() const { return utf8_; }
  // What the user should hear of once the terminal is theirs again, as a line
  // for standard error (the locale asked for is not installed), or "".
  const std::string& closingNote() const { return closingNote_; }
  bool colours() const { return colours_; }
  bool manyColours() const { return manyColours_; }

 private:
  void takeCharacterType();
  void leave();

  void* screen_ = nullptr;  // the ncurses SCREEN
  std::FILE* output_ = nullptr;
  bool running_ = false;
  bool utf8_ = false;
  bool colours_ = false;
  bool manyColours_ = false;
  int suspendByte_ = -1;
  std::string closingNote_;
};

// A string capability of the running terminal's entry; nullptr when the entry
// lacks it or cancels it.
const char* terminfoString(const char* name);

// Sends a capability's string to the terminal the session draws on (putp
// would send it to standard output, which may be redirected).
void sendToTerminal(const char* sequence);

}  // namespace varnok::terminal
