#include "console/terminal/drawing.hpp"

#include <curses.h>
#include <term.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "console/shown_characters.hpp"
#include "console/terminal/terminal_session.hpp"

namespace varnok::terminal {

namespace {

// "80 x 24" as one word, so that a size is never broken over two rows.
std::string sizeWord(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// The words of `paragraph` in rows of at most `width` columns, broken between
// words (a word wider than the terminal is cut where the terminal ends).
void addBroken(const std::vector<std::string>& paragraph, int width,
               std::vector<std::string>& rows) {
  std::string row;
  for (const std::string& word : paragraph) {
    if (!row.empty() && static_cast<int>(row.size() + 1 + word.size()) > width) {
      rows.push_back(row);
      row.clear();
    }
    if (!row.empty()) row += ' ';
    row += word;
  }
  rows.push_back(row);
}

}  // namespace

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
      wchar_t glyph[2] = {static_cast<wchar_t>(cellGlyph(cell)), 0};
      if (!utf8_ && glyph[0] >= 128) glyph[0] = L'?';
      // A record's character that this C library does not take for one cell
      // (an older Unicode than the screen's table) would move the cells after
      // it: curses places characters by wcwidth.
      if (utf8_ && cell.codePoint != 0 && ::wcwidth(glyph[0]) != 1) glyph[0] = standIns::kNotShown;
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

// The size needed, the size now, and the way out, each sentence from a row of
// its own where the terminal is wide enough.
void Painter::showNotice() {
  std::vector<std::string> rows;
  addBroken({"VARNOK", "needs", "a", "terminal", "of", "at", "least",
             sizeWord(kColumns, kTextRows) + ";", "this", "one", "is", sizeWord(COLS, LINES) + "."},
            COLS, rows);
  addBroken(
      {"Make", "it", "larger", "to", "go", "on,", "or", "press", "Ctrl+C", "to", "end", "VARNOK."},
      COLS, rows);
  werase(stdscr);
  for (int row = 0; row < std::min(static_cast<int>(rows.size()), LINES); ++row) {
    mvwaddnstr(stdscr, row, 0, rows[static_cast<std::size_t>(row)].c_str(), COLS);
  }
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
