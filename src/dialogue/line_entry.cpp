/*
 * Asks for a value at the cursor and repeats the question until the typed line converts.
 * promptText and promptInteger hand their conversion to prompt, which writes the text, calls
 * editLine, and either returns the result or complains and starts again. editLine runs a fresh
 * LineEditor, whose loop maps a key to an Action, ends insert mode where the action calls for it,
 * then changes the line, the position or the mode. redraw rewrites changed cells, and follow
 * corrects the line's start for scrolling. An Interruption passes through all of these to the
 * caller.
 */
#include "dialogue/line_entry.hpp"

#include <algorithm>

#include "base/control_bytes.hpp"
#include "base/failure.hpp"
#include "dialogue/conversions.hpp"

namespace varnok {

namespace {

enum class Action {
  type,
  enter,
  left,
  right,
  home,
  end,
  wordLeft,
  wordRight,
  deleteToEnd,
  clearLine,
  insertOff,  // no effect but that
  abandon,
  backspace,
  del,
  tab,
  toggleInsert,
  toggleLabels,
  beep,
  ignore,  // no effect at all
};

// Gives a character byte its editing meaning. Bytes without a case, other control bytes among
// them, fall to the default and are typed into the line.
Action actionForByte(std::uint8_t byte) {
  using bytes::ctrl;
  switch (byte) {
    case bytes::kEnter:
      return Action::enter;
    case bytes::kCursorLeft:  // Ctrl+]
      return Action::left;
    case bytes::kCursorRight:  // Ctrl+backslash
      return Action::right;
    case ctrl('K'):
      return Action::home;
    case ctrl('N'):
      return Action::end;
    case ctrl('B'):
      return Action::wordLeft;
    case ctrl('F'):
      return Action::wordRight;
    case ctrl('E'):
      return Action::deleteToEnd;
    case bytes::kEscape:
    case ctrl('U'):
      return Action::clearLine;
    // Ends insert mode without finishing the line; finishing it is left to kEnter.
    case ctrl('J'):
      return Action::insertOff;
    case bytes::kBreak:
      return Action::abandon;
    case bytes::kBackspace:
      return Action::backspace;
    case bytes::kTab:
      return Action::tab;
    case ctrl('R'):
      return Action::toggleInsert;
    case ctrl('T'):
      return Action::toggleLabels;
    case ctrl('@'):  // Ctrl+2
    case ctrl('G'):
    case ctrl('L'):
    case ctrl('^'):  // Ctrl+6
    case ctrl('_'):  // Ctrl+minus
      return Action::beep;
    default:
      return Action::type;
  }
}

// key.byte is looked at only for KeyName::character; a named key is decided by its name alone.
// Named keys without a case are ignored silently, while those listed for beep are answered with
// the bell.
Action actionFor(Key key) {
  switch (key.name) {
    case KeyName::character:
      return actionForByte(key.byte);
    case KeyName::left:
      return Action::left;
    case KeyName::right:
      return Action::right;
    case KeyName::home:
      return Action::home;
    case KeyName::end:
      return Action::end;
    case KeyName::ctrlLeft:
      return Action::wordLeft;
    case KeyName::ctrlRight:
      return Action::wordRight;
    case KeyName::ctrlEnd:
      return Action::deleteToEnd;
    case KeyName::insert:
      return Action::toggleInsert;
    case KeyName::del:
      return Action::del;
    case KeyName::function:
      return Action::ignore;
    case KeyName::up:
    case KeyName::down:
    case KeyName::pageUp:
    case KeyName::pageDown:
    case KeyName::ctrlHome:
    case KeyName::ctrlPageUp:
    case KeyName::ctrlPageDown:
    case KeyName::shiftTab:
    case KeyName::altCharacter:
    case KeyName::modifiedFunction:
      return Action::beep;
    default:
      return Action::ignore;
  }
}

// Moving, clearing and finishing end insert mode; typing, Tab, Backspace and Del keep it, so a
// correction can be made in the middle of an insertion. An Action added without a case here keeps
// insert mode on.
bool switchesInsertOff(Action action) {
  switch (action) {
    case Action::enter:
    case Action::left:
    case Action::right:
    case Action::home:
    case Action::end:
    case Action::wordLeft:
    case Action::wordRight:
    case Action::deleteToEnd:
    case Action::clearLine:
    case Action::insertOff:
    case Action::abandon:
      return true;
    default:
      return false;
  }
}

// Tests ASCII ranges directly, so accented letters and other bytes above 127 count as separators,
// in any locale and whether or not char is signed.
bool isWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Draws or blanks the key numbers on row kRows, then puts the cursor back where the entry had it.
// The ten 8-cell fields and the blank line are both 80 cells wide, so hiding covers all that
// showing wrote.
void showLabelLine(TextConsole& console, bool shown) {
  const Screen::CursorPosition saved = console.screen().cursor();
  std::string labels;
  if (shown) {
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

// The line and where its cells are. Offset 0 is the cell where the entry began;
// the cells follow the text area when it scrolls.
class LineEditor {
 public:
  explicit LineEditor(TextConsole& console)
      : console_(console),
        startLinear_((console.screen().cursorRow() - 1) * kColumns +
                     (console.screen().cursorColumn() - 1)),
        scrolls_(console.screen().scrollCount()) {}

  std::string edit();

 private:
  // Brings startLinear_ up to date with the scrolls since the last call. One scroll moves the text
  // up a row, so a start of 164 (row 3, column 5) becomes 84 (row 2, column 5). A second call
  // without a scroll between changes nothing.
  void follow() {
    const std::uint64_t now = console_.screen().scrollCount();
    startLinear_ -= static_cast<long>(now - scrolls_) * kColumns;
    scrolls_ = now;
  }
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
  // Cell of offset 0, counted from 0 at the top left with kColumns to a row; it is valid for the
  // scroll count in scrolls_, so the two change together.
  long startLinear_;
  std::uint64_t scrolls_;
  std::string line_;
  // Offset in line_ from 0 up to and including its length; at the length, typing appends.
  std::size_t position_ = 0;
  bool insert_ = false;
};

void LineEditor::placeAt(std::size_t offset) {
  follow();
  // A long line can reach below the text area. Each pass scrolls it by one row and follow lowers
  // the line's start to match, until the wanted cell lies on the last text row.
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
  // With nothing before the cursor there is no last byte to step from, and inside the line the
  // cursor's own cell is the right start.
  if (position_ == 0 || position_ != line_.size()) {
    placeAt(position_);
    return;
  }
  placeAt(position_ - 1);  // the last byte's cell, then the cell after it
  const Screen::CursorPosition last = console_.screen().cursor();
  console_.restoreCursor({last.row, last.column + 1});
}

// Rewrites the cells from an offset to the end of the longer of the old and new line. Deleting one
// byte at offset 1 of "abcd" writes "cd" and one blank over the old "d". Writing may itself
// scroll, hence the follow afterwards.
void LineEditor::redraw(std::size_t from, std::size_t oldLength) {
  if (from < line_.size() || from < oldLength) {
    placeAt(from);
    std::string cells = line_.substr(std::min(from, line_.size()));
    if (oldLength > line_.size()) cells.append(oldLength - std::max(from, line_.size()), ' ');
    console_.writeEntryText(cells);
    follow();
  }
}

// Puts bytes at the editing position as if typed; refused whole with the beep
// when the line would pass 255 bytes.
bool LineEditor::put(std::string_view bytes) {
  const std::size_t oldLength = line_.size();
  // Inserting lengthens the line by all the bytes, overwriting only by those past its end. With
  // insert mode off, 6 blanks at offset 250 would need 256 bytes, so the tab is refused and
  // nothing changes.
  const std::size_t newLength =
      insert_ ? oldLength + bytes.size() : std::max(oldLength, position_ + bytes.size());
  if (newLength > kMaxEntryLength) {
    console_.bell();
    return false;
  }
  if (insert_) {
    line_.insert(position_, bytes);
  } else {
    // The count is cut to what remains after position_; at the end of the line it is 0 and the
    // bytes are appended.
    line_.replace(position_, std::min(bytes.size(), oldLength - position_), bytes);
  }
  const std::size_t from = position_;
  position_ += bytes.size();
  redraw(from, oldLength);
  return true;
}

void LineEditor::abandon(const Interruption& cause) {
  position_ = line_.size();
  placeAt(position_);
  // Drops keys already waiting, so that they are not taken as answers to whatever asks next.
  console_.discardTypedAhead();
  console_.setCursor(false, false);
  console_.writeEntryText("*Break*");
  throw cause;
}

std::string LineEditor::edit() {
  for (;;) {
    placeAt(position_);
    console_.setCursor(true, insert_);
    Key key;
    try {
      key = console_.readEditKey();
    } catch (const Interruption& interruption) {
      if (interruption.cause == Interruption::Cause::inputEnded) {
        Interruption ended = interruption;
        // Marks a copy, because the caught object is const; abandon then throws that copy, so the
        // end of input keeps its own cause.
        ended.duringEntry = true;
        abandon(ended);
      }
      console_.setCursor(false, insert_);
      throw;
    }
    console_.setCursor(false, insert_);
    const Action action = actionFor(key);
    if (switchesInsertOff(action)) insert_ = false;
    // Length before the action; redraw needs it to know how many cells to blank.
    const std::size_t oldLength = line_.size();
    switch (action) {
      case Action::type:
        put(std::string_view(reinterpret_cast<const char*>(&key.byte), 1));
        break;
      case Action::enter:
        placeForEnter();
        console_.writeLineEnd();
        return line_;
      case Action::left:
        if (position_ > 0) --position_;
        break;
      case Action::right:
        if (position_ < line_.size()) {
          ++position_;
        } else {
          // At the end of the line Right acts as a typed blank and so can be refused at the length
          // limit.
          put(" ");
        }
        break;
      case Action::home:
        position_ = 0;
        break;
      case Action::end:
        position_ = line_.size();
        break;
      case Action::wordLeft:
        while (position_ > 0 && !isWordByte(line_[position_ - 1])) --position_;
        while (position_ > 0 && isWordByte(line_[position_ - 1])) --position_;
        break;
      case Action::wordRight:
        while (position_ < line_.size() && isWordByte(line_[position_])) ++position_;
        while (position_ < line_.size() && !isWordByte(line_[position_])) ++position_;
        break;
      case Action::deleteToEnd:
        line_.erase(position_);
        redraw(position_, oldLength);
        break;
      case Action::clearLine:
        line_.clear();
        position_ = 0;
        redraw(0, oldLength);
        break;
      case Action::abandon:
        // abandon does not return, so control cannot run on into backspace.
        abandon(Interruption{Interruption::Cause::breakKey, 0, true});
      case Action::backspace:
        if (position_ > 0) {
          --position_;
          line_.erase(position_, 1);
          redraw(position_, oldLength);
        } else if (!line_.empty()) {
          line_.erase(0, 1);
          redraw(0, oldLength);
        }
        break;
      case Action::del:
        if (position_ < line_.size()) {
          line_.erase(position_, 1);
          redraw(position_, oldLength);
        }
        break;
      case Action::tab:
        // From 1 to 8 blanks, up to the next multiple of 8 within the line: 3 at offset 13, 8 at
        // offset 16.
        put(std::string(8 - position_ % 8, ' '));
        break;
      case Action::toggleInsert:
        insert_ = !insert_;
        break;
      case Action::toggleLabels:
        // The flag is kept in the console, so the choice outlasts this entry's editor.
        console_.labelLineShown = !console_.labelLineShown;
        showLabelLine(console_, console_.labelLineShown);
        break;
      case Action::beep:
        console_.bell();
        break;
      case Action::insertOff:
      case Action::ignore:
        break;
    }
  }
}

// Writes the prompt and edits until the line converts.
template <typename Convert>
auto prompt(TextConsole& console, std::string_view text, bool withQuestionMark, Convert convert) {
  for (;;) {
    console.writeEntryText(text);
    if (withQuestionMark) console.writeEntryText("? ");
    const std::string line = editLine(console);
    std::string_view message;
    // Tests whether a result is present, not what it is, so a converted 0 is returned like any
    // other number.
    if (auto result = convert(line, message)) return *result;
    console.writeLineEnd();
    // message is a view read after convert has returned, so it must point to text that outlives
    // the call, as the string literals in promptInteger do.
    if (!message.empty()) console.writeText(message, true);
    console.writeText("Redo from start", true);
  }
}

}  // namespace

std::string editLine(TextConsole& console) {
  // A new editor for each line means an empty text, insert mode off and a start at the present
  // cursor.
  return LineEditor(console).edit();
}

std::string promptText(TextConsole& console, std::string_view text, bool withQuestionMark) {
  return prompt(console, text, withQuestionMark,
                [](const std::string& line, std::string_view&) { return convertText(line); });
}

std::int16_t promptInteger(TextConsole& console, std::string_view text, bool withQuestionMark) {
  // Overflow and a type mismatch are named before "Redo from start"; a rejected line leaves
  // message empty and gets that text alone. The lambda states its return type because it returns
  // both a number and nullopt.
  return prompt(
      console, text, withQuestionMark,
      [](const std::string& line, std::string_view& message) -> std::optional<std::int16_t> {
        const IntegerConversion result = convertInteger(line);
        switch (result.outcome) {
          case IntegerConversion::Outcome::value:
            return result.value;
          case IntegerConversion::Outcome::overflow:
            message = "Overflow";
            break;
          case IntegerConversion::Outcome::typeMismatch:
            message = "Type mismatch";
            break;
          case IntegerConversion::Outcome::rejected:
            break;
        }
        return std::nullopt;
      });
}

}  // namespace varnok
