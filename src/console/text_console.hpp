// What the phases write on and read keys from: the Screen, plus the FrontEnd
// for keys, the bell and the throttled refresh. Writing goes to the screen;
// bells the written bytes ask for are rung on the front end as they come.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/front_end.hpp"
#include "console/key.hpp"
#include "console/screen.hpp"

namespace varnok {

class TextConsole {
 public:
  explicit TextConsole(FrontEnd& frontEnd) : frontEnd_(frontEnd) {}

  const Screen& screen() const { return screen_; }
  FrontEnd& frontEnd() { return frontEnd_; }

  void clearScreen() { screen_.clearScreen(); }
  void setColours(int foreground, int background) { screen_.setColours(foreground, background); }
  void setColours(Colours colours) { screen_.setColours(colours); }
  void placeCursor(int row, int column) { screen_.placeCursor(row, column); }
  void writeText(std::string_view text, bool lineEnd = false) {
    screen_.writeText(text, lineEnd);
    if (screen_.bellCount() != bellsRung_) ringBells();
  }
  void writeEntryText(std::string_view text) { screen_.writeEntryText(text); }
  void writeCharacters(std::string_view record) { screen_.writeCharacters(record); }
  void writeLineEnd() { screen_.writeLineEnd(); }
  void writePlainAt(int row, int column, std::string_view text) {
    screen_.writePlainAt(row, column, text);
  }
  void setCursor(bool shown, bool insertShape) { screen_.setCursor(shown, insertShape); }
  void restoreCursor(Screen::CursorPosition position) { screen_.restoreCursor(position); }

  // The one sound: the dialogue's tone and its short beep are both the
  // terminal's bell.
  void bell() { frontEnd_.bell(); }

  // The character code of the next key, or 0 for a key without one; a few rare
  // keys are passed over. `asData`: the key is data (KYBD:), see
  // FrontEnd::waitForDataKey.
  std::uint8_t readKey(bool asData = false);
  Key readEditKey() { return frontEnd_.waitForKey(screen_); }
  void discardTypedAhead() { frontEnd_.discardTypedAhead(); }

  // Cheap enough to call for every record: lets the front end refresh and
  // collect keys now and then.
  void poll() {
    if ((++pollCount_ & 1023) == 0) frontEnd_.poll(screen_);
  }
  // As many calls of poll at once.
  void poll(std::uint64_t calls) {
    const std::uint64_t before = pollCount_;
    pollCount_ += calls;
    if ((before >> 10) != (pollCount_ >> 10)) frontEnd_.poll(screen_);
  }
  // Now, whatever the count.
  void pollNow() { frontEnd_.poll(screen_); }
  // See FrontEnd::finish.
  int finish() { return frontEnd_.finish(screen_); }

  // Whether the function-key label line stands on row 25.
  bool labelLineShown = false;

 private:
  void ringBells();

  Screen screen_;
  FrontEnd& frontEnd_;
  std::uint64_t bellsRung_ = 0;
  std::uint64_t pollCount_ = 0;
};

}  // namespace varnok
