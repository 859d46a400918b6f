// The terminal as ncursesw holds it: started once in raw mode, and restored on
// every way out: stop() at the normal end, the destructor when an exception
// unwinds, and a crash signal through a prebuilt restore string and the saved
// terminal modes. Internal to the terminal front end, like every header here.
#pragma once

namespace varnok::terminal {

class TerminalSession {
 public:
  TerminalSession() = default;
  ~TerminalSession() { stop(); }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // False when the terminal cannot be started; nothing is changed then.
  bool start();
  // Leaves the terminal as it was found; harmless when not running.
  void stop();
  bool running() const { return running_; }

  bool utf8() const { return utf8_; }
  bool colours() const { return colours_; }
  bool manyColours() const { return manyColours_; }

 private:
  void* screen_ = nullptr;  // the ncurses SCREEN
  bool running_ = false;
  bool utf8_ = false;
  bool colours_ = false;
  bool manyColours_ = false;
};

// A string capability of the running terminal's entry; nullptr when the entry
// lacks it or cancels it.
const char* terminfoString(const char* name);

}  // namespace varnok::terminal
