#include "console/terminal/drawing.hpp"

#include <curses.h>

#include <algorithm>

#include "console/glyphs.hpp"

namespace varnok::terminal {

void Painter::drawCells(const Screen& screen) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = screen.cell(row, column);
      Cell& shown = shown_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
      if (!needFullDraw_ && shown == cell) continue;
      shown = cell;
      short pair = 0;
      const attr_t attributes = palette_.attributesFor(cell.colours, pair);
      wchar_t glyph[2] = {static_cast<wchar_t>(glyphCodePoint(cell.byte)), 0};
      if (!utf8_ && glyph[0] >= 128) glyph[0] = L'?';
      cchar_t drawn;
      ::setcchar(&drawn, glyph, attributes, pair, nullptr);
      mvwadd_wch(stdscr, row - 1, column - 1, &drawn);  // ERR at the bottom-right cell, but drawn
    }
  }
}

void Painter::present(const Screen& screen, bool forWait) {
  lastFrame_ = std::chrono::steady_clock::now();
  const bool small = LINES < kRows || COLS < kColumns;
  if (small) {
    if (!tooSmall_ || needFullDraw_) {
      werase(stdscr);
      mvwaddstr(stdscr, 0, 0, "VARNOK needs a terminal of at least 80 x 25.");
      tooSmall_ = true;
      needFullDraw_ = false;
    }
    ::curs_set(0);
    wrefresh(stdscr);
    return;
  }
  if (tooSmall_) {
    tooSmall_ = false;
    needFullDraw_ = true;
  }
  if (needFullDraw_) werase(stdscr);
  drawCells(screen);
  needFullDraw_ = false;
  if (forWait && screen.cursorShown()) {
    const int column = std::min(screen.cursorColumn(), kColumns);
    wmove(stdscr, screen.cursorRow() - 1, column - 1);
    if (!screen.insertShape() || ::curs_set(2) == ERR) ::curs_set(1);
  } else {
    ::curs_set(0);
  }
  wrefresh(stdscr);
}

}  // namespace varnok::terminal
