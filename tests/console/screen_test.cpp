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

struct WriteCase {
  const char* name;
  int row, column;  // where the cursor starts
  std::string text;
  bool lineEnd;
  int endRow, endColumn;    // where the cursor ends
  int markRow, markColumn;  // a cell that must hold `mark`
  char mark;
  friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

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
  if (c.markRow != 0) {
    EXPECT_EQ(console.cell(c.markRow, c.markColumn).byte, c.mark);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteTextTest,
    ::testing::Values(
        WriteCase{"FullRowWaitsBeyondColumn80", 1, 1, repeat('x', 80), false, 1, 81, 1, 80, 'x'},
        WriteCase{"FullRowWithLineEndGivesNoEmptyRow", 1, 1, repeat('x', 80), true, 2, 1, 2, 1,
                  ' '},
        WriteCase{"ByteAfterFullRowStartsNextRow", 1, 1, repeat('x', 80) + "y", false, 2, 2, 2, 1,
                  'y'},
        WriteCase{"TextThatDoesNotFitStartsOnNextRow", 3, 75, "abcdefgh", false, 4, 9, 4, 1, 'a'},
        WriteCase{"TextThatFitsExactlyStaysOnRow", 3, 73, "abcdefgh", false, 3, 81, 3, 73, 'a'},
        WriteCase{"LongTextFromColumnOneWraps", 3, 1, repeat('z', 100), false, 4, 21, 4, 20, 'z'},
        WriteCase{"TabGoesToColumnNine", 1, 1, "\t", false, 1, 9, 1, 1, ' '},
        WriteCase{"TabFromColumnNineGoesTo17", 1, 9, "\t", false, 1, 17, 0, 0, 0},
        WriteCase{"TabFromColumn8IsOneBlank", 1, 8, "\t", false, 1, 9, 0, 0, 0},
        WriteCase{"TabAtColumn80WaitsBeyond", 1, 80, "\t", false, 1, 81, 1, 80, ' '},
        WriteCase{"LineFeedIsLineEnd", 5, 10, "a\nb", false, 6, 2, 6, 1, 'b'},
        WriteCase{"CarriageReturnIsLineEnd", 5, 10, "a\rb", false, 6, 2, 6, 1, 'b'},
        WriteCase{"VerticalTabHomesCursor", 5, 10,
                  "a\x0b"
                  "b",
                  false, 1, 2, 1, 1, 'b'},
        WriteCase{"CursorRightMoves", 5, 10,
                  "\x1c"
                  "b",
                  false, 5, 12, 5, 11, 'b'},
        WriteCase{"CursorLeftMoves", 5, 10,
                  "\x1d"
                  "b",
                  false, 5, 10, 5, 9, 'b'},
        WriteCase{"CursorUpMoves", 5, 10,
                  "\x1e"
                  "b",
                  false, 4, 11, 4, 10, 'b'},
        WriteCase{"CursorDownMoves", 5, 10,
                  "\x1f"
                  "b",
                  false, 6, 11, 6, 10, 'b'},
        WriteCase{"OtherControlBytesShow", 5, 1, std::string("\x01\x1b\x00", 3), false, 5, 4, 5, 2,
                  '\x1b'}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(Screen, LineEndOnRow24ScrollsTextAreaAndKeepsRow25) {
  Screen console;
  console.placeCursor(1, 1);
  console.writeText("first");
  console.placeCursor(24, 1);
  console.writeText("last");
  console.placeCursor(25, 1);
  console.writeText("label");
  console.setColours(0, 7);
  console.placeCursor(24, 5);
  console.writeText("", true);
  EXPECT_EQ(console.cursorRow(), 24);
  EXPECT_EQ(console.cursorColumn(), 1);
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
  console.writeText(
      "\x0c"
      "x");
  EXPECT_EQ(console.rowText(10), "");
  EXPECT_EQ(console.rowText(1), "x");
  EXPECT_EQ(console.rowText(25), "kept");
}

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
  EXPECT_EQ(screen.rowText(3), "   abc");  // the original keeps its cells
  copy = screen;
  copy.placeCursor(1, 1);
  EXPECT_NE(copy, screen);
}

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
  console.writeEntryText("\r\n\t\x07x");
  EXPECT_EQ(console.cell(1, 78).byte, 13);
  EXPECT_EQ(console.cell(1, 79).byte, 10);
  EXPECT_EQ(console.cell(1, 80).byte, 9);
  EXPECT_EQ(console.cell(2, 1).byte, 7);
  EXPECT_EQ(console.cell(2, 2).byte, 'x');
  EXPECT_EQ(console.bellCount(), 0u);
}

TEST(Screen, ClearScreenUsesCurrentColours) {
  Screen console;
  console.writeText("abc");
  console.setColours(10, 0);
  console.clearScreen();
  EXPECT_EQ(console.cell(25, 80), (Cell{' ', Colours{10, 0}}));
  EXPECT_EQ(console.cursorRow(), 1);
  EXPECT_EQ(console.cursorColumn(), 1);
}

TEST(Screen, OutOfRangeArgumentsFailWith5) {
  Screen console;
  for (auto [row, column] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}}) {
    try {
      console.placeCursor(row, column);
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
  TextConsole console(frontEnd);
  frontEnd.press(Key::named(KeyName::ctrlUp));
  frontEnd.press(Key::named(KeyName::function, 1));
  frontEnd.press(Key::character('y'));
  EXPECT_EQ(console.readKey(), 0);
  EXPECT_EQ(console.readKey(), 'y');
}

TEST(Screen, GlyphsAreCodePage437) {
  EXPECT_EQ(glyphUtf8(1), "☺");
  EXPECT_EQ(glyphUtf8(13), "♪");
  EXPECT_EQ(glyphUtf8(176), "░");
  EXPECT_EQ(glyphUtf8(219), "█");
  EXPECT_EQ(glyphUtf8(0), " ");
  EXPECT_EQ(glyphUtf8('A'), "A");
  EXPECT_EQ(glyphCodePoint(127), U'⌂');
}

}  // namespace
}  // namespace varnok
