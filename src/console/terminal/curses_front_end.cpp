// The full-screen front end: the terminal session, the key decoder and the
// painter put together behind FrontEnd. No curses name leaves this folder.
//
// The picture is refreshed before every key wait, at the end, and otherwise at
// most about 30 times a second. Keys that arrive while none is awaited (the
// record loop polls) are queued for the next wait; a Ctrl+C among them ends
// the loop at once. While the terminal is too small for the picture, keys
// are held until it fits again: nothing is done that the user cannot see,
// except Ctrl+C, which ends the program at once, as no question it could
// answer (nor a "Hit any key" after it) can be seen.
//
// Job control: the suspend character (Ctrl+Z), read like a key, or a SIGTSTP
// from outside gives the terminal back and stops the program; once it is
// continued (after any stop, whoever sent it) the terminal is set up again
// and the whole picture drawn. Both are noticed where keys are read: at every
// key wait, poll and wait slice.
#include "console/terminal/curses_front_end.hpp"

#include <curses.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>

#include "base/control_bytes.hpp"
#include "base/failure.hpp"
#include "base/signals.hpp"
#include "base/write_all.hpp"
#include "console/screen.hpp"
#include "console/terminal/drawing.hpp"
#include "console/terminal/key_decoder.hpp"
#include "console/terminal/palette.hpp"
#include "console/terminal/terminal_session.hpp"

namespace varnok {

namespace {

using terminal::KeyDecoder;

class CursesFrontEnd final : public FrontEnd {
 public:
  explicit CursesFrontEnd(bool redirected) : redirected_(redirected) {}
  std::string start(std::FILE* output) {
    std::string whyNot = session_.start(output);
    if (!whyNot.empty()) return whyNot;
    decoder_.emplace(session_.suspendByte());
    painter_.emplace(terminal::Palette(session_.colours(), session_.manyColours()),
                     session_.utf8());
    return "";
  }

  bool monochrome() const override { return !session_.colours(); }
  Key waitForKey(const Screen& screen) override;
  Key waitForDataKey(const Screen& screen) override {
    decoder_->suspendCharacterIsKey(true);
    try {
      const Key key = waitForKey(screen);
      decoder_->suspendCharacterIsKey(false);
      return key;
    } catch (...) {
      decoder_->suspendCharacterIsKey(false);
      throw;
    }
  }
  void poll(const Screen& screen) override;
  void discardTypedAhead() override;
  void bell() override { ::beep(); }
  void pauseBriefly() override { ::napms(250); }
  bool isConsole() const override { return !redirected_; }
  int finish(const Screen& screen) override;
  std::string closingNote() const override { return session_.closingNote(); }

 private:
  // Reads what the terminal has sent; false when no key came.
  bool readInput(bool block) {
    switch (decoder_->read(block, typedAhead_)) {
      case KeyDecoder::Input::keys:
        return true;
      case KeyDecoder::Input::resized:
        painter_->redrawAll();
        return false;
      case KeyDecoder::Input::suspend:
        suspend();
        return true;  // what was typed after it may be waiting
      case KeyDecoder::Input::none:
        break;
    }
    return false;
  }

  void heedJobControl() {
    if (takeStopRequest()) suspend();
    if (takeContinued()) {
      // Stopped without a word (SIGSTOP, or SIGTTOU and the like): the shell
      // may have changed the modes and written over the picture meanwhile.
      session_.suspend();
      resume();
    }
  }
  void suspend() {
    session_.suspend();
    stopAsTerminalStopDoes();
    (void)takeContinued();  // the continue that woke this one up
    resume();
  }
  void resume() {
    session_.resume();
    painter_->redrawAfterStop();
  }

  // A Ctrl+C among the keys held while the terminal is too small ends the
  // program, the keys typed blind with it dropped.
  void endOnHeldBreak() {
    for (const Key& key : typedAhead_) {
      if (key == Key::character(bytes::kBreak)) {
        typedAhead_.clear();
        throw Interruption{Interruption::Cause::breakKey};
      }
    }
  }

  bool redirected_;
  terminal::TerminalSession session_;
  std::optional<KeyDecoder> decoder_;
  std::optional<terminal::Painter> painter_;
  std::deque<Key> typedAhead_;
};

Key CursesFrontEnd::waitForKey(const Screen& screen) {
  for (;;) {
    throwIfSignalled();
    heedJobControl();
    if (!typedAhead_.empty()) {
      if (painter_->fits()) break;
      endOnHeldBreak();
    }
    painter_->present(screen, true);
    readInput(true);
  }
  ::curs_set(0);
  const Key key = typedAhead_.front();
  typedAhead_.pop_front();
  return key;
}

void CursesFrontEnd::poll(const Screen& screen) {
  throwIfSignalled();
  heedJobControl();
  while (readInput(false)) {
  }
  for (const Key& key : typedAhead_) {
    if (key == Key::character(bytes::kBreak)) {
      typedAhead_.clear();
      throw Interruption{Interruption::Cause::breakKey};
    }
  }
  if (painter_->frameDue()) painter_->present(screen, false);
}

void CursesFrontEnd::discardTypedAhead() {
  typedAhead_.clear();
  while (readInput(false)) {
  }
  typedAhead_.clear();
}

int CursesFrontEnd::finish(const Screen& screen) {
  // Without an alternate screen the picture drawn stays in the shell: left
  // as it stands, but for the key labels, and the cursor under it, rather
  // than printed a second time below it.
  const bool pictureStays = !redirected_ && session_.running() && !session_.hasAlternateScreen();
  // The key labels (row 25) are the program's, not part of what it leaves.
  const int lastRow = lastWrittenRow(screen, kRows - 1);
  if (session_.running()) {
    painter_->redrawAll();
    painter_->present(screen, false);
  }
  if (pictureStays) {
    ::move(lastRow, 0);
    ::clrtobot();
    ::refresh();
    session_.stop(lastRow);
    return std::fflush(stdout) != 0 ? (errno != 0 ? errno : EIO) : 0;
  }
  session_.stop();
  // ncurses drew on the alternate screen, which is gone now: the picture is
  // left in the shell as text; redirected, as the 25 lines headless mode prints.
  const std::string picture =
      pictureText(screen, redirected_ ? kRows : lastRow, !redirected_ && !session_.utf8());
  if (std::fflush(stdout) != 0) return errno != 0 ? errno : EIO;
  return writeAllText(STDOUT_FILENO, picture);
}

}  // namespace

std::unique_ptr<FrontEnd> makeCursesFrontEnd(std::FILE* output, bool redirected,
                                             std::string& whyNot) {
  auto frontEnd = std::make_unique<CursesFrontEnd>(redirected);
  whyNot = frontEnd->start(output);
  if (!whyNot.empty()) return nullptr;
  return frontEnd;
}

}  // namespace varnok
