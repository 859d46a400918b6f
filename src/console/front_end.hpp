// What the console needs from the world outside the model: showing it, keys,
// the bell. Two implementations: the terminal (ncursesw) and headless.
#pragma once

#include <cstdint>
#include <string>

#include "console/key.hpp"

namespace varnok {

class Screen;

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // Whether the display shows no colours: the program then draws in its
  // monochrome set (highlights as reverse video, bright as bold).
  virtual bool monochrome() const = 0;

  // Brings the picture up to date, shows the cursor as the screen asks, and
  // waits for one key. Raises Interruption for a signal or the end of key input.
  virtual Key waitForKey(const Screen& screen) = 0;
  // The same for a key that is data (the keyboard read as a file): keys that
  // otherwise act on the program itself, such as the terminal's suspend
  // character, are keys here.
  virtual Key waitForDataKey(const Screen& screen) { return waitForKey(screen); }

  // Called often while no key is awaited (the record loop): may refresh the
  // picture at a throttled rate and queue keys typed ahead. Raises Interruption
  // for a signal or a Ctrl+C typed ahead.
  virtual void poll(const Screen& screen) = 0;

  virtual void discardTypedAhead() = 0;
  virtual void bell() = 0;
  virtual void pauseBriefly() = 0;

  // True when both standard input and standard output are the terminal.
  virtual bool isConsole() const = 0;

  // The program is ending: restore the terminal and leave the final picture.
  // Gives 0, or the errno of a failure to leave the picture on standard output.
  virtual int finish(const Screen& screen) = 0;

  // What the user should hear of about how the screen was shown, once the
  // terminal is restored: one line for standard error, or "".
  virtual std::string closingNote() const { return {}; }
};

}  // namespace varnok
