// Drawing the Screen on the terminal: only the cells that changed since the
// last frame, the whole picture after a resize or at the end, the cursor only
// while a key is awaited, and a short notice instead while the terminal is
// smaller than the text area, 80 x 24. Row 25 holds only the function-key
// label line: a terminal of 24 rows goes without it, and shows it as soon as it
// has a row 25. The refresh is throttled to about 30 frames a second when no
// key is awaited.
#pragma once

#include <array>
#include <chrono>
#include <cstdio>

#include "console/screen.hpp"
#include "console/terminal/palette.hpp"

namespace varnok::terminal {

class Painter {
 public:
  Painter(Palette palette, bool utf8) : palette_(palette), utf8_(utf8) {}

  // Brings the terminal up to date with `screen`; shows its cursor when
  // `forWait` and the screen asks for it.
  void present(const Screen& screen, bool forWait);
  // Whether a throttled refresh is due now.
  bool frameDue() const {
    return needFullDraw_ ||
           std::chrono::steady_clock::now() - lastFrame_ >= std::chrono::milliseconds(kFrameMillis);
  }
  // The next frame draws every cell.
  void redrawAll() { needFullDraw_ = true; }
  // After a stop, when the terminal was given back to the shell: every cell
  // and the cursor shape are sent again.
  void redrawAfterStop() {
    needFullDraw_ = true;
    shape_ = 0;
  }
  // Whether the terminal is large enough for the picture (otherwise a notice
  // shows in its place).
  bool fits() const;
  // The rows of the picture the terminal shows: all of them, or the text area
  // without the label line.
  static int shownRows();

 private:
  static constexpr int kFrameMillis = 33;
  // The cursor shapes of the Ss capability (DECSCUSR).
  static constexpr int kBlinkingBlock = 1;
  static constexpr int kBlinkingUnderline = 3;
  void drawCells(const Screen& screen, int rows);
  void showNotice();
  void setShape(bool insert);

  Palette palette_;
  bool utf8_;  // otherwise glyphs outside ASCII show as '?'
  bool tooSmall_ = false;
  bool needFullDraw_ = true;
  int drawnRows_ = 0;                           // the rows of the picture the last frame drew
  std::array<Cell, kRows * kColumns> shown_{};  // what the terminal shows now
  std::chrono::steady_clock::time_point lastFrame_{};
  int shape_ = 0;  // the cursor shape set last; 0: the terminal's own
};

}  // namespace varnok::terminal
