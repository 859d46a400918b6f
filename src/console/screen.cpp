/*
 * Keeps cells, cursor and colours in step as text is written. Bytes go through show, which fills
 * one cell and steps right, or through act, which carries out a control byte; both can reach
 * lineEnd, which moves down or scrolls the text area. The row break is delayed: a full row leaves
 * the cursor in column 81, and the next cell shown makes the break. Reading back runs from cells
 * through cellGlyph and rowText to pictureText.
 */
#include "console/screen.hpp"

#include "base/control_bytes.hpp"
#include "base/failure.hpp"
#include "base/utf8.hpp"
#include "console/glyphs.hpp"
#include "console/shown_characters.hpp"

namespace varnok {

namespace {
using namespace bytes;

// Must agree with the cases in act: a byte accepted here without a case there would reach its
// default and vanish from the text.
bool acts(std::uint8_t byte) {
  return byte == kBell || byte == kTab || byte == kLineFeed || byte == kHome || byte == kFormFeed ||
         byte == kCarriageReturn || (byte >= kCursorRight && byte <= kCursorDown);
}
}  // namespace

void Screen::clearScreen() {
  ++changes_;
  blankRows(1, kRows);
  row_ = 1;
  column_ = 1;
}

void Screen::setColours(int foreground, int background) {
  // Checked before the cast to eight bits, which would turn 256 into 0; a refused pair leaves the
  // old colours standing.
  if (foreground < 0 || foreground > 15 || background < 0 || background > 15) {
    throw Failure{failures::kNotOnTheScreen};
  }
  ++changes_;
  colours_ = Colours{static_cast<std::uint8_t>(foreground), static_cast<std::uint8_t>(background)};
}

void Screen::placeCursor(int row, int column) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) {
    throw Failure{failures::kNotOnTheScreen};
  }
  row_ = row;
  column_ = column;
}

void Screen::writeText(std::string_view text, bool withLineEnd) {
  ++changes_;
  const int columnsLeft = kColumns - column_ + 1;
  const int length = static_cast<int>(text.size());
  // From column 78 three cells are left, so a five-byte text starts on a new line; in column 81
  // none are left, so even one byte does.
  if (column_ != 1 && length > columnsLeft) lineEnd();
  if (length > 0 && length <= kColumns - column_ + 1) {
    // Within the row: the common case (counters, prompts), cell by cell without
    // the wrap test, as long as no byte acts.
    Cell* cell = &cells_[index(row_, column_)];
    std::size_t written = 0;
    const auto count = static_cast<std::size_t>(length);
    while (written < count && !acts(static_cast<std::uint8_t>(text[written]))) {
      cell[written] = Cell{static_cast<std::uint8_t>(text[written]), colours_};
      ++written;
    }
    column_ += static_cast<int>(written);
    // What remains starts at the first acting byte; the cursor may jump from there on, so the rest
    // takes the general path.
    text.remove_prefix(written);
  }
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (acts(byte)) {
      act(byte);
    } else {
      show(byte);
    }
  }
  if (withLineEnd) lineEnd();
}

void Screen::writeEntryText(std::string_view text) {
  ++changes_;
  for (const char c : text) show(static_cast<std::uint8_t>(c));
}

void Screen::writeCharacters(std::string_view record) {
  ++changes_;
  std::size_t cellCount = 0;
  // Counts cells, not bytes: a three-byte character needs one cell. The loop test also keeps
  // shownCharacter from being given an empty text.
  for (std::string_view rest = record; !rest.empty(); ++cellCount) {
    rest.remove_prefix(shownCharacter(rest).length);
  }
  if (column_ != 1 && cellCount > static_cast<std::size_t>(kColumns - column_ + 1)) lineEnd();
  while (!record.empty()) {
    const ShownCharacter character = shownCharacter(record);
    show(Cell{static_cast<std::uint8_t>(record[0]), colours_, character.codePoint});
    record.remove_prefix(character.length);
  }
}

void Screen::writeLineEnd() {
  lineEnd();
}

void Screen::show(const Cell& cell) {
  if (column_ > kColumns) lineEnd();
  cells_[index(row_, column_)] = cell;
  ++column_;
}

void Screen::act(std::uint8_t byte) {
  switch (byte) {
    case kBell:
      ++bells_;
      break;
    case kTab:
      // Writes at least one blank: column 1 goes to 9, and from 81 the first blank breaks the row
      // and the run ends in column 9.
      do {
        show(' ');
      } while ((column_ - 1) % 8 != 0);
      break;
    case kLineFeed:
    case kCarriageReturn:
      lineEnd();
      break;
    case kHome:
      row_ = 1;
      column_ = 1;
      break;
    case kFormFeed:
      // Row 25 keeps its content here, unlike in clearScreen.
      blankRows(1, kTextRows);
      row_ = 1;
      column_ = 1;
      break;
    case kCursorRight:
      if (column_ < kColumns) {
        ++column_;
      } else if (row_ < kTextRows) {
        ++row_;
        column_ = 1;
      }
      break;
    case kCursorLeft:
      if (column_ > kColumns) {
        column_ = kColumns;
      } else if (column_ > 1) {
        --column_;
      } else if (row_ > 1 && row_ <= kTextRows) {
        --row_;
        column_ = kColumns;
      }
      break;
    case kCursorUp:
      if (row_ > 1 && row_ <= kTextRows) --row_;
      break;
    case kCursorDown:
      if (row_ < kTextRows) ++row_;
      break;
    default:
      break;
  }
}

void Screen::lineEnd() {
  column_ = 1;
  if (row_ < kTextRows) {
    ++row_;
  } else if (row_ == kTextRows) {
    scrollTextArea();
  }
  // Row 25 is outside the text area: a line end there starts the row again.
}

void Screen::scrollTextArea() {
  // Goes from the top down, so that each row is copied up before it is overwritten.
  for (int row = 1; row < kTextRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      cells_[index(row, column)] = cells_[index(row + 1, column)];
    }
  }
  blankRows(kTextRows, kTextRows);
  ++scrolls_;
}

void Screen::blankRows(int first, int last) {
  for (int row = first; row <= last; ++row) {
    for (int column = 1; column <= kColumns; ++column)
      cells_[index(row, column)] = Cell{' ', colours_};
  }
}

char32_t cellGlyph(const Cell& cell) {
  return cell.codePoint != 0 ? cell.codePoint : glyphCodePoint(cell.byte);
}

// Blanks are judged by glyph alone, so coloured ones at the end are dropped too; a blank row
// brings last to 0 and gives an empty string.
std::string Screen::rowText(int row, bool asciiOnly) const {
  int last = kColumns;
  while (last >= 1 && cellGlyph(cell(row, last)) == U' ') --last;
  std::string text;
  for (int column = 1; column <= last; ++column) {
    const char32_t glyph = cellGlyph(cell(row, column));
    appendUtf8(text, asciiOnly && glyph >= 0x80 ? U'?' : glyph);
  }
  return text;
}

int lastWrittenRow(const Screen& screen, int upTo) {
  int last = upTo;
  while (last > 0 && screen.rowText(last).empty()) --last;
  return last;
}

std::string pictureText(const Screen& screen, int lastRow, bool asciiOnly) {
  std::string text;
  for (int row = 1; row <= lastRow; ++row) {
    text += screen.rowText(row, asciiOnly);
    text += '\n';
  }
  return text;
}

}  // namespace varnok
