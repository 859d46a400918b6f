// The editor of one line on the screen: it starts at the cursor, takes keys
// until Enter and gives the line. Each key is looked up in the key table and
// performs one action; the line's cells follow the text area when it scrolls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/failure.hpp"
#include "console/text_console.hpp"
#include "dialogue/key_bindings.hpp"

namespace varnok {

class LineEditor {
 public:
  explicit LineEditor(TextConsole& console);

  // Edits until Enter; leaves the cursor at column 1 of the row below the
  // editing position.
  std::string edit();

 private:
  Key readKey();
  // True when the action finishes the line.
  bool perform(EditAction action, Key key);

  // One function for each action of the key table.
  void type(Key key);
  void enter();
  void left();
  void right();
  void home();
  void end();
  void wordLeft();
  void wordRight();
  void deleteToEnd();
  void clearLine();
  [[noreturn]] void breakEntry();
  void backspace();
  void deleteUnderCursor();
  void tab();
  void toggleInsert();
  void toggleLabels();
  void beep();

  // Offset 0 is the cell where the entry began.
  void follow();
  long linear(std::size_t offset) const { return startLinear_ + static_cast<long>(offset); }
  // Places the console cursor on the cell of `offset`, scrolling the text area
  // when that cell is below it.
  void placeAt(std::size_t offset);
  // Where the line end of Enter starts: the cursor's cell, or beyond the row
  // end when the line stops exactly at column 80 (one line end, not two).
  void placeForEnter();
  void redraw(std::size_t from, std::size_t oldLength);
  bool put(std::string_view bytes);
  [[noreturn]] void abandon(const Interruption& cause);

  TextConsole& console_;
  // The cell where the entry began, as (row - 1) * 80 + (column - 1); below
  // zero once it has scrolled off the top.
  long startLinear_;
  std::uint64_t scrolls_;  // the text area's scroll count that startLinear_ allows for
  std::string line_;
  std::size_t position_ = 0;
  bool insert_ = false;
};

}  // namespace varnok
