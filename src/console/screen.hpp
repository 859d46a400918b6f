// The 80x25 text screen as a value: cells of a byte (or a record's character)
// and a colour pair, a cursor and the current colours, with every rule of
// writing. Rows and columns count from 1 in every interface; rows 1-24 are the
// text area, which scrolls, and row 25 never scrolls. The cursor may stand in
// column 81 of a row: it then waits beyond the row end after a full row.
//
// A Screen knows nothing of terminals or keys. The bell byte only counts a bell
// asked for; whoever owns the screen rings it (TextConsole does).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace varnok {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr int kTextRows = 24;

struct Colours {
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  friend constexpr bool operator==(const Colours&, const Colours&) = default;
};

struct Cell {
  std::uint8_t byte = ' ';
  Colours colours;
  // A record's character shown as itself (writeCharacters): the code point
  // the cell shows in place of its byte's glyph, with `byte` the first of the
  // character's bytes. 0 in every cell of a byte.
  char32_t codePoint = 0;
  friend constexpr bool operator==(const Cell&, const Cell&) = default;
};

// What a cell shows: its character, or its byte's code page 437 glyph.
char32_t cellGlyph(const Cell& cell);

class Screen {
 public:
  Screen() { cells_.fill(Cell{}); }

  // All 25 rows blank in the current colours, cursor to row 1, column 1.
  void clearScreen();
  // Foreground 0-15, background 0-15 (the background shows its low three bits).
  void setColours(int foreground, int background);
  void setColours(Colours colours) { setColours(colours.foreground, colours.background); }
  void placeCursor(int row, int column);

  // The bytes at the cursor, the acting ones acting; a line end comes first when
  // the text does not fit the rest of the row and the cursor is not in column 1.
  void writeText(std::string_view text, bool lineEnd = false);
  // The line entry's variant: no line end before the text, every byte shown.
  void writeEntryText(std::string_view text);
  // A record as UTF-8 characters (shown_characters.hpp), one to a cell and
  // none acting, in the same shape as writeText: a line end first when they
  // do not fit the rest of the row and the cursor is not in column 1, and on
  // over the rows below.
  void writeCharacters(std::string_view record);
  void writeLineEnd();
  // writeText at (row, column) for a text that fits the row and holds no byte
  // that acts: the same cells and cursor, without the general rules' cost.
  void writePlainAt(int row, int column, std::string_view text) {
    if (row < 1 || row > kRows || column < 1 ||
        column + static_cast<int>(text.size()) > kColumns + 1) {
      placeCursor(row, column);  // raises the failure of an out-of-range position
      writeText(text);
      return;
    }
    ++changes_;
    Cell* cell = &cells_[index(row, column)];
    for (char byte : text) *cell++ = Cell{static_cast<std::uint8_t>(byte), colours_};
    row_ = row;
    column_ = column + static_cast<int>(text.size());
  }

  // How the cursor is to be shown at the next key wait.
  void setCursor(bool shown, bool insertShape) {
    cursorShown_ = shown;
    insertShape_ = insertShape;
  }

  const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  Colours colours() const { return colours_; }
  bool cursorShown() const { return cursorShown_; }
  bool insertShape() const { return insertShape_; }
  // Goes up with every change to cells or colours: a writer that finds it where
  // it left it knows its cells still hold what it wrote.
  std::uint64_t changeCount() const { return changes_; }
  // How often the text area has scrolled; the line entry follows its cells by it.
  std::uint64_t scrollCount() const { return scrolls_; }
  // How many bells the bytes written have asked for, ever.
  std::uint64_t bellCount() const { return bells_; }
  // A row as UTF-8 glyphs with trailing blanks dropped; with `asciiOnly`, a
  // glyph outside ASCII as '?'.
  std::string rowText(int row, bool asciiOnly = false) const;

  struct CursorPosition {
    int row;
    int column;  // 81 while waiting beyond the row end
  };
  CursorPosition cursor() const { return {row_, column_}; }
  void restoreCursor(CursorPosition position) {
    row_ = position.row;
    column_ = position.column;
  }

  // The same picture: cells, cursor, colours and cursor shape. The counts of
  // changes, scrolls and bells are history, not picture, and are not compared.
  friend bool operator==(const Screen& a, const Screen& b) {
    return a.cells_ == b.cells_ && a.row_ == b.row_ && a.column_ == b.column_ &&
           a.colours_ == b.colours_ && a.cursorShown_ == b.cursorShown_ &&
           a.insertShape_ == b.insertShape_;
  }

 private:
  static std::size_t index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
  }
  void show(std::uint8_t byte) { show(Cell{byte, colours_}); }
  void show(const Cell& cell);
  void act(std::uint8_t byte);
  void lineEnd();
  void scrollTextArea();
  void blankRows(int first, int last);

  std::array<Cell, kRows * kColumns> cells_{};
  int row_ = 1;
  int column_ = 1;
  Colours colours_{};
  bool cursorShown_ = false;
  bool insertShape_ = false;
  std::uint64_t scrolls_ = 0;
  std::uint64_t changes_ = 0;
  std::uint64_t bells_ = 0;
};

// The last row up to `upTo` that is not blank, or 0.
int lastWrittenRow(const Screen& screen, int upTo = kRows);

// The picture as text: rows 1 to `lastRow`, each as UTF-8 with trailing blanks
// dropped and ended by "\n". Both front ends leave the final screen with it.
std::string pictureText(const Screen& screen, int lastRow, bool asciiOnly = false);

}  // namespace varnok
