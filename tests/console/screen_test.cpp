/*
 * Checks the 80x25 screen as a model in memory: text is written to a Screen, then the cursor,
 * cells, rows and counts of scrolls and bells are read back. A table covers writeText; the tests
 * after it cover scrolling, clearing, copying, entry text and records written as characters. Rows
 * 1 to 24 are the text area, which scrolls, while row 25 keeps its text until the whole screen is
 * cleared. A cursor column of 81 means a full row whose wrap is still to come. The TextConsole
 * tests add a scripted front end, which supplies keys and counts bells.
 */
#include "console/screen.hpp"
#include "console/text_console.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/failure.hpp"
#include "console/glyphs.hpp"
#include "support/scripted_front_end.hpp"

namespace varnok {
namespace {

using testing::ScriptedFrontEnd;

// One call of writeText on a new screen: where it starts, what it writes and what must be true
// afterwards. The defaults let a case name only the members that matter to it.
struct WriteCase {
  const char* name = "";
  int row = 1, column = 1;  // where the cursor starts
  // A string and not a pointer, so that a case can hold a zero byte by giving the length. In the
  // cases a control byte stands in a literal of its own before "b", because b is a hex digit and
  // "\x0bb" would be read as a single escape.
  std::string text{};
  // Asks for a line end after the text. On a row just filled it is one move together with the
  // waiting wrap: 80 bytes from (1, 1) end at (2, 1), not on row 3.
  bool lineEnd = false;
  // endColumn may be 81, which only writing can bring about; placeCursor refuses that column.
  int endRow = 1, endColumn = 1;    // where the cursor ends
  int markRow = 0, markColumn = 0;  // a cell that must hold `mark` (row 0: none)
  // Keep it below 0x80: where char is signed, a higher value would be negative here and not match
  // the cell's byte.
  char mark = 0;
  // The same name also becomes part of the test's name, so it must be unique and made of letters
  // and digits.
  friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

// count must not be negative, as the cast would turn it into a huge length. The parentheses matter
// too: braces would select the constructor that takes a list of characters.
std::string repeat(char c, int count) {
  return std::string(static_cast<std::size_t>(count), c);
}

class WriteTextTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteTextTest, CursorAndCells) {
  const WriteCase& c = GetParam();
  Screen console;
  console.placeCursor(c.row, c.column);
  console.writeText(c.text, c.lineEnd);
  EXPECT_EQ(console.cursorRow(), c.endRow);
  EXPECT_EQ(console.cursorColumn(), c.endColumn);
  // The tab cases from columns 8 and 9 leave markRow at 0 and check the cursor alone.
  if (c.markRow != 0) {
    EXPECT_EQ(console.cell(c.markRow, c.markColumn).byte, c.mark);
  }
}

// Eight bytes at column 75 find six cells left and start on the next row, ending at column 9; at
// column 73 they fill cells 73 to 80 and stay. A text of 100 bytes from column 1 is broken after
// 80, leaving 20 on the next row. Tabs go to columns 9, 17 and so on, and from column 80 to the
// waiting column 81. The cursor bytes move first and "b" then lands where they led: left from
// column 10 puts it in 9 and the cursor back at 10.
INSTANTIATE_TEST_SUITE_P(Cases, WriteTextTest,
                         ::testing::Values(WriteCase{.name = "FullRowWaitsBeyondColumn80",
                                                     .row = 1,
                                                     .column = 1,
                                                     .text = repeat('x', 80),
                                                     .endRow = 1,
                                                     .endColumn = 81,
                                                     .markRow = 1,
                                                     .markColumn = 80,
                                                     .mark = 'x'},
                                           WriteCase{.name = "FullRowWithLineEndGivesNoEmptyRow",
                                                     .row = 1,
                                                     .column = 1,
                                                     .text = repeat('x', 80),
                                                     .lineEnd = true,
                                                     .endRow = 2,
                                                     .endColumn = 1,
                                                     .markRow = 2,
                                                     .markColumn = 1,
                                                     .mark = ' '},
                                           WriteCase{.name = "ByteAfterFullRowStartsNextRow",
                                                     .row = 1,
                                                     .column = 1,
                                                     .text = repeat('x', 80) + "y",
                                                     .endRow = 2,
                                                     .endColumn = 2,
                                                     .markRow = 2,
                                                     .markColumn = 1,
                                                     .mark = 'y'},
                                           WriteCase{.name = "TextThatDoesNotFitStartsOnNextRow",
                                                     .row = 3,
                                                     .column = 75,
                                                     .text = "abcdefgh",
                                                     .endRow = 4,
                                                     .endColumn = 9,
                                                     .markRow = 4,
                                                     .markColumn = 1,
                                                     .mark = 'a'},
                                           WriteCase{.name = "TextThatFitsExactlyStaysOnRow",
                                                     .row = 3,
                                                     .column = 73,
                                                     .text = "abcdefgh",
                                                     .endRow = 3,
                                                     .endColumn = 81,
                                                     .markRow = 3,
                                                     .markColumn = 73,
                                                     .mark = 'a'},
                                           WriteCase{.name = "LongTextFromColumnOneWraps",
                                                     .row = 3,
                                                     .column = 1,
                                                     .text = repeat('z', 100),
                                                     .endRow = 4,
                                                     .endColumn = 21,
                                                     .markRow = 4,
                                                     .markColumn = 20,
                                                     .mark = 'z'},
                                           WriteCase{.name = "TabGoesToColumnNine",
                                                     .row = 1,
                                                     .column = 1,
                                                     .text = "\t",
                                                     .endRow = 1,
                                                     .endColumn = 9,
                                                     .markRow = 1,
                                                     .markColumn = 1,
                                                     .mark = ' '},
                                           WriteCase{.name = "TabFromColumnNineGoesTo17",
                                                     .row = 1,
                                                     .column = 9,
                                                     .text = "\t",
                                                     .endRow = 1,
                                                     .endColumn = 17},
                                           WriteCase{.name = "TabFromColumn8IsOneBlank",
                                                     .row = 1,
                                                     .column = 8,
                                                     .text = "\t",
                                                     .endRow = 1,
                                                     .endColumn = 9},
                                           WriteCase{.name = "TabAtColumn80WaitsBeyond",
                                                     .row = 1,
                                                     .column = 80,
                                                     .text = "\t",
                                                     .endRow = 1,
                                                     .endColumn = 81,
                                                     .markRow = 1,
                                                     .markColumn = 80,
                                                     .mark = ' '},
                                           WriteCase{.name = "LineFeedIsLineEnd",
                                                     .row = 5,
                                                     .column = 10,
                                                     .text = "a\nb",
                                                     .endRow = 6,
                                                     .endColumn = 2,
                                                     .markRow = 6,
                                                     .markColumn = 1,
                                                     .mark = 'b'},
                                           WriteCase{.name = "CarriageReturnIsLineEnd",
                                                     .row = 5,
                                                     .column = 10,
                                                     .text = "a\rb",
                                                     .endRow = 6,
                                                     .endColumn = 2,
                                                     .markRow = 6,
                                                     .markColumn = 1,
                                                     .mark = 'b'},
                                           WriteCase{.name = "VerticalTabHomesCursor",
                                                     .row = 5,
                                                     .column = 10,
                                                     .text = "a\x0b"
                                                             "b",
                                                     .endRow = 1,
                                                     .endColumn = 2,
                                                     .markRow = 1,
                                                     .markColumn = 1,
                                                     .mark = 'b'},
                                           WriteCase{.name = "CursorRightMoves",
                                                     .row = 5,
                                                     .column = 10,
                                                     .text = "\x1c"
                                                             "b",
                                                     .endRow = 5,
                                                     .endColumn = 12,
                                                     .markRow = 5,
                                                     .markColumn = 11,
                                                     .mark = 'b'},
                                           WriteCase{.name = "CursorLeftMoves",
                                                     .row = 5,
                                                     .column = 10,
                                                     .text = "\x1d"
                                                             "b",
                                                     .endRow = 5,
                                                     .endColumn = 10,
                                                     .markRow = 5,
                                                     .markColumn = 9,
                                                     .mark = 'b'},
                                           WriteCase{.name = "CursorUpMoves",
                                                     .row = 5,
                                                     .column = 10,
                                                     .text = "\x1e"
                                                             "b",
                                                     .endRow = 4,
                                                     .endColumn = 11,
                                                     .markRow = 4,
                                                     .markColumn = 10,
                                                     .mark = 'b'},
                                           WriteCase{.name = "CursorDownMoves",
                                                     .row = 5,
                                                     .column = 10,
                                                     .text = "\x1f"
                                                             "b",
                                                     .endRow = 6,
                                                     .endColumn = 11,
                                                     .markRow = 6,
                                                     .markColumn = 10,
                                                     .mark = 'b'},
                                           WriteCase{.name = "OtherControlBytesShow",
                                                     .row = 5,
                                                     .column = 1,
                                                     .text = std::string("\x01\x1b\x00", 3),
                                                     .endRow = 5,
                                                     .endColumn = 4,
                                                     .markRow = 5,
                                                     .markColumn = 2,
                                                     .mark = '\x1b'}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(Screen, LineEndOnRow24ScrollsTextAreaAndKeepsRow25) {
  Screen console;
  console.placeCursor(1, 1);
  console.writeText("first");
  console.placeCursor(24, 1);
  console.writeText("last");
  console.placeCursor(25, 1);
  console.writeText("label");
  // Set only after the rows are written, so that the colours found in row 24 are those in force at
  // the scroll and not those "last" was written in.
  console.setColours(0, 7);
  console.placeCursor(24, 5);
  // An empty text with a line end is enough to scroll; the column the cursor stood in makes no
  // difference, as it ends in column 1.
  console.writeText("", true);
  EXPECT_EQ(console.cursorRow(), 24);
  EXPECT_EQ(console.cursorColumn(), 1);
  // rowText leaves out the blanks at the end of a row, so a blank row reads as an empty string.
  // "first" has left the screen here, not moved elsewhere.
  EXPECT_EQ(console.rowText(1), "");
  EXPECT_EQ(console.rowText(23), "last");
  EXPECT_EQ(console.rowText(24), "");
  EXPECT_EQ(console.cell(24, 1).colours, (Colours{0, 7}));  // blanked in the current colours
  EXPECT_EQ(console.rowText(25), "label");
  EXPECT_EQ(console.scrollCount(), 1u);
}

TEST(Screen, FormFeedBlanksTextAreaOnly) {
  Screen console;
  console.placeCursor(10, 1);
  console.writeText("gone");
  console.placeCursor(25, 1);
  console.writeText("kept");
  console.placeCursor(10, 5);
  // The form feed also sends the cursor home, so "x" lands at (1, 1) although the writing began at
  // (10, 5). Unlike clearScreen, it leaves row 25 alone.
  console.writeText(
      "\x0c"
      "x");
  EXPECT_EQ(console.rowText(10), "");
  EXPECT_EQ(console.rowText(1), "x");
  EXPECT_EQ(console.rowText(25), "kept");
}

// Equality must cover more than the cells: a change of the cursor's settings or of its place alone
// makes two screens differ. The copy is taken afresh before each further change, so that no
// inequality can come from an earlier one.
TEST(Screen, CopiesAreEqualUntilOneChanges) {
  Screen screen;
  screen.setColours(0, 7);
  screen.placeCursor(3, 4);
  screen.writeText("abc\x07");
  Screen copy = screen;
  EXPECT_EQ(copy, screen);
  copy.setCursor(true, true);
  EXPECT_NE(copy, screen);
  copy = screen;
  copy.writeText("d");
  EXPECT_NE(copy, screen);
  // The three blanks stand for columns 1 to 3, before the text at column 4. However the copies
  // hold their cells, the "d" written to one must not appear in the other.
  EXPECT_EQ(screen.rowText(3), "   abc");  // the original keeps its cells
  copy = screen;
  copy.placeCursor(1, 1);
  EXPECT_NE(copy, screen);
}

// The console must both count the bell in its screen and pass it on to the front end. From column
// 3 the two letters lead to column 5, so the bells between and after them took no cell.
TEST(TextConsole, BellByteBeepsWithoutMoving) {
  ScriptedFrontEnd frontEnd;
  TextConsole console(frontEnd);
  console.placeCursor(2, 3);
  console.writeText(
      "a\x07"
      "b\x07");
  EXPECT_EQ(console.screen().bellCount(), 2u);
  EXPECT_EQ(frontEnd.bells, 2);
  EXPECT_EQ(console.screen().cursorColumn(), 5);
}

TEST(Screen, EntryTextShowsControlBytesAndSkipsTheLineEndRule) {
  Screen console;
  console.placeCursor(1, 78);
  // Five bytes do not fit the three cells left from column 78, and writeText would start them on
  // row 2. Entry text fills cells 78 to 80 first and goes on at (2, 1), and its line ends, tab and
  // bell are stored as bytes without acting.
  console.writeEntryText("\r\n\t\x07x");
  EXPECT_EQ(console.cell(1, 78).byte, 13);
  EXPECT_EQ(console.cell(1, 79).byte, 10);
  EXPECT_EQ(console.cell(1, 80).byte, 9);
  EXPECT_EQ(console.cell(2, 1).byte, 7);
  EXPECT_EQ(console.cell(2, 2).byte, 'x');
  EXPECT_EQ(console.bellCount(), 0u);
}

// A record as characters: one cell each, whatever its bytes, and no byte acts.
TEST(Screen, CharactersTakeOneCellEachAndNoneActs) {
  Screen console;
  console.setColours(0, 7);
  console.placeCursor(3, 1);
  console.writeCharacters("M\xc3\xbcller \xe4\xb8\xad\xcc\x81\xff\t\r\n\x07\x0c\x01\x7f!");
  EXPECT_EQ(console.rowText(3), "Müller □◌�○♪◙•♀☺⌂!");
  EXPECT_EQ(console.cursorRow(), 3);
  EXPECT_EQ(console.cursorColumn(), 19);
  EXPECT_EQ(console.bellCount(), 0u);
  EXPECT_EQ(console.cell(3, 1), (Cell{'M', Colours{0, 7}}));
  // A character of several bytes keeps its first byte in the cell and its code point beside it.
  // The cells of "M" and of the tab have no code point and equal those of plain bytes.
  EXPECT_EQ(console.cell(3, 2), (Cell{0xc3, Colours{0, 7}, U'ü'}));
  EXPECT_EQ(console.cell(3, 11), (Cell{'\t', Colours{0, 7}}));  // the glyph of a byte that shows
  EXPECT_EQ(console.rowText(4), "");
}

// The shape of writeText counted in cells: a record that fits the rest of the
// row in cells stays on it however many bytes it has; one that does not
// starts on the next row, and a long one runs on over the rows below, the
// text area scrolling under it.
TEST(Screen, CharactersWrapByCells) {
  // Six characters in twelve bytes, so that counting bytes instead of cells would give another
  // result at column 75, where exactly six cells are left.
  const std::string umlauts = [] {
    std::string text;
    for (int i = 0; i < 6; ++i) text += "\xc3\xa4";  // ä
    return text;
  }();
  Screen console;
  console.placeCursor(5, 75);
  console.writeCharacters(umlauts);
  EXPECT_EQ(console.rowText(5), std::string(74, ' ') + "ääääää");
  EXPECT_EQ(console.cursorRow(), 5);
  EXPECT_EQ(console.cursorColumn(), 81);

  // One column further on only five cells are left, so the whole text moves to row 8 and row 7
  // stays blank.
  console.placeCursor(7, 76);
  console.writeCharacters(umlauts);
  EXPECT_EQ(console.rowText(7), "");
  EXPECT_EQ(console.rowText(8), "ääääää");
  EXPECT_EQ(console.cursorRow(), 8);
  EXPECT_EQ(console.cursorColumn(), 7);

  // One character more than a row holds. From (24, 1) the first 80 fill the row and the last one
  // forces a scroll, so the full row ends up on row 23 and the umlauts of row 8 on row 7.
  std::string long_;
  for (int i = 0; i < 81; ++i) long_ += "\xe2\x82\xac";  // €
  console.placeCursor(24, 1);
  console.writeCharacters(long_);
  EXPECT_EQ(console.scrollCount(), 1u);
  std::string euros;
  for (int i = 0; i < 80; ++i) euros += "€";
  EXPECT_EQ(console.rowText(23), euros);
  EXPECT_EQ(console.rowText(24), "€");
  EXPECT_EQ(console.rowText(7), "ääääää");  // moved up with its characters
  EXPECT_EQ(console.cursorRow(), 24);
  EXPECT_EQ(console.cursorColumn(), 2);
}

// Bytes written over a character show as bytes again, by every way of writing.
TEST(Screen, BytesOverACharacterShowTheirOwnGlyphs) {
  // Three characters, each to be overwritten by another way of writing: writePlainAt, writeText
  // and writeEntryText. The last needs no placing, since writeText leaves the cursor in column 3.
  const std::string characters = "\xc3\xa4\xc3\xb6\xc3\xbc";
  Screen console;
  console.placeCursor(2, 1);
  console.writeCharacters(characters);
  console.writePlainAt(2, 1, "a");
  console.placeCursor(2, 2);
  console.writeText("o");
  console.writeEntryText("u");
  EXPECT_EQ(console.rowText(2), "aou");
  // A screen that never held characters serves as the measure. Comparing whole cells finds a code
  // point left behind even where the row's text would look right. Neither screen sets colours, so
  // those agree.
  Screen bytesOnly;
  bytesOnly.writePlainAt(2, 1, "aou");
  EXPECT_EQ(console.cell(2, 1), bytesOnly.cell(2, 1));
  EXPECT_EQ(console.cell(2, 2), bytesOnly.cell(2, 2));
  EXPECT_EQ(console.cell(2, 3), bytesOnly.cell(2, 3));
}

TEST(Screen, ClearScreenUsesCurrentColours) {
  Screen console;
  console.writeText("abc");
  console.setColours(10, 0);
  console.clearScreen();
  // The last cell of row 25 is checked because clearing, unlike scrolling and the form feed, must
  // reach that row as well.
  EXPECT_EQ(console.cell(25, 80), (Cell{' ', Colours{10, 0}}));
  EXPECT_EQ(console.cursorRow(), 1);
  EXPECT_EQ(console.cursorColumn(), 1);
}

TEST(Screen, OutOfRangeArgumentsFailWith5) {
  Screen console;
  // Each pair lies one step outside a limit: rows 1 to 25, columns 1 to 80. The first names its
  // type so that the bare lists after it can take it.
  for (auto [row, column] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}}) {
    try {
      console.placeCursor(row, column);
      // Reached only when nothing was thrown. It records the failure without leaving the test, so
      // the remaining pairs are still tried.
      ADD_FAILURE() << "placeCursor(" << row << ", " << column << ") accepted";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.failureNumber, 5);
    }
  }
  EXPECT_THROW(console.setColours(16, 0), Failure);
  EXPECT_THROW(console.setColours(0, -1), Failure);
}

TEST(TextConsole, ReadKeyGivesZeroForNamedKeysAndPassesOverRareOnes) {
  ScriptedFrontEnd frontEnd;
  // The console reads from this very object: keys pressed after it is built still reach it. The
  // front end is therefore declared first, so that it is destroyed last.
  TextConsole console(frontEnd);
  frontEnd.press(Key::named(KeyName::ctrlUp));
  frontEnd.press(Key::named(KeyName::function, 1));
  frontEnd.press(Key::character('y'));
  EXPECT_EQ(console.readKey(), 0);
  // This read proves that ctrlUp was passed over: had it counted as a key, the function key would
  // be next and give 0 again instead of 'y'.
  EXPECT_EQ(console.readKey(), 'y');
}

TEST(Screen, GlyphsAreCodePage437) {
  Screen console;
  // Entry text, because writeText would take byte 13 as a line end. The zero byte is added as a
  // char, since a string built from a literal ends at the first zero.
  console.writeEntryText(std::string("\x01\x0d\xb0\xdb") + '\0' + "A\xff");
  EXPECT_EQ(console.rowText(1), "☺♪░█ A\u00a0");
  // With true the row comes in ASCII: a glyph outside it becomes a question mark. The zero byte
  // shows as a blank in both forms, and byte 255, a no-break space, is not dropped as a blank at
  // the row's end.
  EXPECT_EQ(console.rowText(1, true), "???? A?");
  EXPECT_EQ(glyphCodePoint(127), U'⌂');
}

}  // namespace
}  // namespace varnok
