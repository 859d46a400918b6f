#include "console/terminal/drawing.hpp"

#include <curses.h>
#include <term.h>

#include <algorithm>
#include <cstdio>

#include "console/glyphs.hpp"
#include "console/terminal/terminal_session.hpp"

namespace varnok::terminal {

void Painter::setShape(bool insert) {
  const int wanted = insert ? kBlinkingBlock : kBlinkingUnderline;
  if (wanted == shape_) return;
  const char* setShape = terminfoString("Ss");
  if (setShape == nullptr) return;
  sendToTerminal(::tiparm(setShape, wanted));
  shape_ = wanted;
}

void Painter::drawCells(const Screen& screen, int rows) {
  for (int row = 1; row <= rows; ++row) {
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

bool Painter::fits() const {
  return LINES >= kTextRows && COLS >= kColumns;
}

int Painter::shownRows() {
  return std::min(LINES, kRows);
}

void Painter::showNotice() {
  werase(stdscr);
  mvwaddstr(stdscr, 0, 0, "VARNOK needs a terminal of at least 80 x 24.");
}

void Painter::present(const Screen& screen, bool forWait) {
  lastFrame_ = std::chrono::steady_clock::now();
  if (!fits()) {
    if (!tooSmall_ || needFullDraw_) {
      showNotice();
      tooSmall_ = true;
      needFullDraw_ = false;
    }
    ::curs_set(0);
    wrefresh(stdscr);
    return;
  }
  const int rows = shownRows();
  if (tooSmall_ || rows != drawnRows_) {
    tooSmall_ = false;
    needFullDraw_ = true;
  }
  if (needFullDraw_) werase(stdscr);
  drawCells(screen, rows);
  drawnRows_ = rows;
  needFullDraw_ = false;
  if (forWait && screen.cursorShown() && screen.cursorRow() <= rows) {
    const int column = std::min(screen.cursorColumn(), kColumns);
    wmove(stdscr, screen.cursorRow() - 1, column - 1);
    // Always the normal visible cursor: some entries' "very visible" one
    // (tmux, screen) never shows again. The shape goes by the terminal's own
    // capability where it has one: underline to overwrite, block to insert.
    ::curs_set(1);
    setShape(screen.insertShape());
  } else {
    ::curs_set(0);
  }
  wrefresh(stdscr);
}

}  // namespace varnok::terminal
