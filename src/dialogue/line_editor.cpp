/*
 * Turns keystrokes into the line held in line_ and keeps the screen cells in step with it. edit
 * loops over readKey, actionFor and perform until Enter returns the line or an Interruption leaves
 * the loop. Methods that alter the text call redraw; those that only move change position_, and
 * the cursor follows at the next readKey. Cells are found through placeAt, which first calls
 * follow so that startLinear_ allows for scrolling. position_ stays between 0 and the line's
 * length, which the erase, insert and replace calls rely on.
 */
#include "dialogue/line_editor.hpp"

#include <algorithm>

#include "dialogue/line_entry.hpp"

namespace varnok {

namespace {

// ASCII letters and digits make up words; blanks, punctuation and bytes above 127 separate them,
// whatever the locale.
bool isWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The key line on row 25 is here because only Ctrl+T during an entry draws it.
void showLabelLine(TextConsole& console, bool shown) {
  const Screen::CursorPosition saved = console.screen().cursor();
  std::string labels;
  if (shown) {
    // Ten fields of 8 cells fill the 80 columns: "1" is followed by seven blanks, "10" by six.
    for (int key = 1; key <= 10; ++key) {
      std::string field = std::to_string(key);
      field.resize(8, ' ');
      labels += field;
    }
  } else {
    labels.assign(kColumns, ' ');
  }
  console.placeCursor(kRows, 1);
  console.writeEntryText(labels);
  console.restoreCursor(saved);
}

}  // namespace

// A cursor at row 3, column 5 gives 2 * 80 + 4 = 164. The scroll count is taken at the same
// moment, so follow subtracts just the scrolls that come later.
LineEditor::LineEditor(TextConsole& console)
    : console_(console),
      startLinear_((console.screen().cursorRow() - 1) * kColumns +
                   (console.screen().cursorColumn() - 1)),
      scrolls_(console.screen().scrollCount()) {}

std::string LineEditor::edit() {
  for (;;) {
    const Key key = readKey();
    const EditAction action = actionFor(key);
    // This comes before the action, so Right at the end of the line adds its blank with insert
    // mode already off.
    if (switchesInsertOff(action)) insert_ = false;
    if (perform(action, key)) return line_;
  }
}

// Shows the cursor on the editing position, in the shape of the mode, only
// while waiting. The end of key input abandons the entry as Ctrl+C does, with
// its own cause.
Key LineEditor::readKey() {
  placeAt(position_);
  console_.setCursor(true, insert_);
  Key key;
  try {
    key = console_.readEditKey();
  } catch (const Interruption& interruption) {
    if (interruption.cause == Interruption::Cause::inputEnded) {
      Interruption ended = interruption;
      ended.duringEntry = true;
      abandon(ended);
    }
    // Other interruptions pass through unchanged, without "*Break*", but the cursor must still be
    // hidden first.
    console_.setCursor(false, insert_);
    throw;
  }
  console_.setCursor(false, insert_);
  return key;
}

bool LineEditor::perform(EditAction action, Key key) {
  switch (action) {
    case EditAction::type:
      type(key);
      break;
    case EditAction::enter:
      enter();
      return true;
    case EditAction::left:
      left();
      break;
    case EditAction::right:
      right();
      break;
    case EditAction::home:
      home();
      break;
    case EditAction::end:
      end();
      break;
    case EditAction::wordLeft:
      wordLeft();
      break;
    case EditAction::wordRight:
      wordRight();
      break;
    case EditAction::deleteToEnd:
      deleteToEnd();
      break;
    case EditAction::clearLine:
      clearLine();
      break;
    case EditAction::abandon:
      // No break is needed, since breakEntry leaves by throwing.
      breakEntry();
    case EditAction::backspace:
      backspace();
      break;
    case EditAction::del:
      deleteUnderCursor();
      break;
    case EditAction::tab:
      tab();
      break;
    case EditAction::toggleInsert:
      toggleInsert();
      break;
    case EditAction::toggleLabels:
      toggleLabels();
      break;
    case EditAction::beep:
      beep();
      break;
    case EditAction::insertOff:  // ending insert mode is all it does
    case EditAction::ignore:
      break;
  }
  return false;
}

void LineEditor::type(Key key) {
  put(std::string_view(reinterpret_cast<const char*>(&key.byte), 1));
}

void LineEditor::enter() {
  placeForEnter();
  console_.writeLineEnd();
}

void LineEditor::left() {
  if (position_ > 0) --position_;
}

void LineEditor::right() {
  if (position_ < line_.size()) {
    ++position_;
  } else {
    put(" ");
  }
}

void LineEditor::home() {
  position_ = 0;
}

void LineEditor::end() {
  position_ = line_.size();
}

// Skips separators, then the word before them: in "ab cd" offset 5 goes to 3, and 3 goes to 0.
void LineEditor::wordLeft() {
  while (position_ > 0 && !isWordByte(line_[position_ - 1])) --position_;
  while (position_ > 0 && isWordByte(line_[position_ - 1])) --position_;
}

void LineEditor::wordRight() {
  while (position_ < line_.size() && isWordByte(line_[position_])) ++position_;
  while (position_ < line_.size() && !isWordByte(line_[position_])) ++position_;
}

void LineEditor::deleteToEnd() {
  const std::size_t oldLength = line_.size();
  line_.erase(position_);
  redraw(position_, oldLength);
}

void LineEditor::clearLine() {
  const std::size_t oldLength = line_.size();
  line_.clear();
  position_ = 0;
  redraw(0, oldLength);
}

void LineEditor::breakEntry() {
  abandon(Interruption{Interruption::Cause::breakKey, 0, true});
}

// At the start of the line it deletes the first byte, the one under the cursor.
void LineEditor::backspace() {
  const std::size_t oldLength = line_.size();
  if (position_ > 0) {
    --position_;
    line_.erase(position_, 1);
    redraw(position_, oldLength);
  } else if (!line_.empty()) {
    line_.erase(0, 1);
    redraw(0, oldLength);
  }
}

void LineEditor::deleteUnderCursor() {
  const std::size_t oldLength = line_.size();
  if (position_ < line_.size()) {
    line_.erase(position_, 1);
    redraw(position_, oldLength);
  }
}

// Tab stops count from the start of the entry, not from screen column 1: offset 5 gets 3 blanks,
// offset 8 gets 8. With insert mode off the blanks overwrite what is there.
void LineEditor::tab() {
  put(std::string(8 - position_ % 8, ' '));
}

void LineEditor::toggleInsert() {
  insert_ = !insert_;
}

void LineEditor::toggleLabels() {
  console_.labelLineShown = !console_.labelLineShown;
  showLabelLine(console_, console_.labelLineShown);
}

void LineEditor::beep() {
  console_.bell();
}

void LineEditor::follow() {
  const std::uint64_t now = console_.screen().scrollCount();
  // Each scroll lifts the line one row: a start of 164 becomes 84 after one scroll and 4 after
  // two.
  startLinear_ -= static_cast<long>(now - scrolls_) * kColumns;
  scrolls_ = now;
}

void LineEditor::placeAt(std::size_t offset) {
  follow();
  // Each line end on the last text row scrolls the area by one; follow must then lower
  // startLinear_, or the loop would not end.
  while (linear(offset) >= kTextRows * kColumns) {
    console_.placeCursor(kTextRows, 1);
    console_.writeLineEnd();
    follow();
  }
  const long at = linear(offset);
  if (at < 0) {
    console_.placeCursor(1, 1);  // the cell scrolled off the top
  } else {
    console_.placeCursor(static_cast<int>(at / kColumns) + 1, static_cast<int>(at % kColumns) + 1);
  }
}

void LineEditor::placeForEnter() {
  if (position_ == 0 || position_ != line_.size()) {
    placeAt(position_);
    return;
  }
  placeAt(position_ - 1);  // the last byte's cell, then the cell after it
  const Screen::CursorPosition last = console_.screen().cursor();
  // If the last byte is in column 80, this asks for column 81 of the same row, so the line end
  // moves down one row instead of leaving an empty one.
  console_.restoreCursor({last.row, last.column + 1});
}

void LineEditor::redraw(std::size_t from, std::size_t oldLength) {
  if (from < line_.size() || from < oldLength) {
    placeAt(from);
    std::string cells = line_.substr(std::min(from, line_.size()));
    // Blanks wipe the cells a shortened line gives up: cutting 5 bytes to 2 from offset 2 writes 5
    // - 2 = 3 blanks.
    if (oldLength > line_.size()) cells.append(oldLength - std::max(from, line_.size()), ' ');
    console_.writeEntryText(cells);
    follow();
  }
}

// Puts bytes at the editing position as if typed; refused whole with the beep
// when the line would pass 255 bytes.
bool LineEditor::put(std::string_view bytes) {
  const std::size_t oldLength = line_.size();
  const std::size_t newLength =
      insert_ ? oldLength + bytes.size() : std::max(oldLength, position_ + bytes.size());
  if (newLength > kMaxEntryLength) {
    console_.bell();
    return false;
  }
  if (insert_) {
    line_.insert(position_, bytes);
  } else {
    // Overwriting takes what the line still has and appends the rest: 8 bytes at offset 8 of a
    // 10-byte line replace 2 and add 6.
    line_.replace(position_, std::min(bytes.size(), oldLength - position_), bytes);
  }
  const std::size_t from = position_;
  position_ += bytes.size();
  redraw(from, oldLength);
  return true;
}

void LineEditor::abandon(const Interruption& cause) {
  // Moving to the end first puts "*Break*" after the whole text, wherever the cursor was.
  position_ = line_.size();
  placeAt(position_);
  console_.discardTypedAhead();
  console_.setCursor(false, false);
  console_.writeEntryText("*Break*");
  throw cause;
}

}  // namespace varnok
