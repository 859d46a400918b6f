/*
 * Plays keys queued beforehand into the line editor and the prompts built on it, and compares what
 * comes back. A test places the cursor, queues its keys in the front end, calls the entry
 * function, and then looks at the returned line, the cells and cursor of the console's screen, and
 * what the front end noted while it was waited on. The keys have to be queued before the call,
 * since the call returns only at Enter; Ctrl+C or the end of the script leaves it as an
 * Interruption. Screen rows and columns count from 1, with text in rows up to 24 and the labels in
 * row 25.
 */
#include "dialogue/line_entry.hpp"

#include <gtest/gtest.h>

#include "base/failure.hpp"
#include "support/scripted_front_end.hpp"

namespace varnok {
namespace {

using testing::ScriptedFrontEnd;

Key named(KeyName name) {
  return Key::named(name);
}

// Members are initialised in the order they are declared, and the console is built from the front
// end, so frontEnd has to stay first.
struct Entry {
  ScriptedFrontEnd frontEnd;
  TextConsole console{frontEnd};
};

struct EditCase {
  // Becomes the last part of the gtest name, so it has to be unique in the table and hold no
  // blanks or punctuation.
  const char* name;
  std::vector<Key> keys;  // Enter is added
  std::string line;
  // gtest finds this through the argument's type and prints the case by name, not as the raw bytes
  // of the struct.
  friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<Key> typed(std::string_view text) {
  std::vector<Key> keys;
  // Where char is signed, a byte from 0x80 up would be negative; the cast keeps it in 0 to 255.
  for (const char c : text) keys.push_back(Key::character(static_cast<std::uint8_t>(c)));
  return keys;
}

// Lets a case mix text with keys that have no character, as in typed("abc") + std::vector{kLeft} +
// typed("X").
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class EditLineTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditLineTest, GivesTheLine) {
  Entry entry;
  for (const Key& key : GetParam().keys) entry.frontEnd.press(key);
  // Without an Enter the script would run out and editLine would throw an Interruption instead of
  // returning the line.
  entry.frontEnd.type("\r");
  EXPECT_EQ(editLine(entry.console), GetParam().line);
}

const Key kLeft = named(KeyName::left);
// The control bytes are twins of named keys: 0x1d of Left, 0x1c of Right, 0x0b of Home, 0x0e of
// End, 0x12 of Ins. In LeftSwitchesInsertOff the first Left goes to c and Ins turns insert on; the
// second Left goes to b and turns it off, so X overwrites b and gives "aXc". A hex escape swallows
// each hex digit after it, so text that follows one must not start with 0-9 or a-f.
// Key::character(0) is added separately because a literal passed as a string_view ends at its
// first 0 byte.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditLineTest,
    ::testing::Values(
        EditCase{"Overwrite", typed("abc") + std::vector{kLeft, kLeft} + typed("X"), "aXc"},
        EditCase{"InsertKey",
                 typed("abc") + std::vector{kLeft, named(KeyName::insert)} + typed("XY"), "abXYc"},
        EditCase{"InsertTwinCtrlR", typed("abc\x1d\x12Z"), "abZc"},
        EditCase{"LeftSwitchesInsertOff",
                 typed("abc") + std::vector{kLeft, named(KeyName::insert), kLeft} + typed("X"),
                 "aXc"},
        EditCase{"HomeAndTwin", typed("abc") + std::vector{named(KeyName::home)} + typed("X\x0bY"),
                 "Ybc"},
        EditCase{"EndTwin", typed("abc\x0b\x0eX"), "abcX"},
        EditCase{"RightAtEndAddsBlank",
                 typed("ab") + std::vector{named(KeyName::right)} + typed("c"), "ab c"},
        EditCase{"RightTwin", typed("ab\x1d\x1d\x1cX"), "aX"},
        EditCase{"WordLeft",
                 typed("one two  three") + std::vector{named(KeyName::ctrlLeft)} + typed("X"),
                 "one two  Xhree"},
        EditCase{"WordLeftTwice", typed("one two  three\x02\x02X"), "one Xwo  three"},
        EditCase{"WordRight", typed("one two  three\x0b\x06X"), "one Xwo  three"},
        EditCase{"WordRightAtLastWordGoesToEnd",
                 typed("one two\x0b") +
                     std::vector{named(KeyName::ctrlRight), named(KeyName::ctrlRight)} + typed("X"),
                 "one twoX"},
        EditCase{"CtrlEndDeletesToEnd",
                 typed("abcdef\x1d\x1d\x1d") + std::vector{named(KeyName::ctrlEnd)}, "abc"},
        EditCase{"CtrlETwin", typed("abcdef\x1d\x1d\x05"), "abcd"},
        EditCase{"EscDeletesAll", typed("abc\x1bxy"), "xy"},
        EditCase{"CtrlUDeletesAll", typed("abc\x15"), ""},
        EditCase{"Backspace", typed("abc\x08"), "ab"},
        EditCase{"BackspaceAtStartDeletesFirst", typed("abc\x0b\x08"), "bc"},
        EditCase{"DelAtPosition", typed("abc\x1d\x1d") + std::vector{named(KeyName::del)}, "ac"},
        EditCase{"DelAtEndDoesNothing", typed("abc") + std::vector{named(KeyName::del)}, "abc"},
        EditCase{"TabToMultipleOfEight", typed("abc\tX"), "abc     X"},
        EditCase{"TabInsertsInInsertMode", typed("ab\x0b\x12\tX"), "        Xab"},
        EditCase{"CtrlJDoesNothingAndEndsInsert", typed("ab\x1d\x12\nX"), "aX"},
        EditCase{"BeepingKeysChangeNothing",
                 typed("ab") +
                     std::vector{named(KeyName::up), named(KeyName::pageDown),
                                 Key::named(KeyName::altCharacter, 'x'), named(KeyName::shiftTab)} +
                     typed("\x07\x0c\x1e\x1f") + std::vector{Key::character(0)},
                 "ab"},
        EditCase{"IgnoredAndFunctionKeys",
                 typed("ab") + std::vector{named(KeyName::ctrlUp), named(KeyName::altBackspace),
                                           Key::named(KeyName::function, 1)},
                 "ab"},
        EditCase{"ControlCharactersAreTyped", typed("\x01\x04\x0f\x10\x11\x13\x16\x1a"),
                 "\x01\x04\x0f\x10\x11\x13\x16\x1a"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The keys that switch insert mode off before they act, and those that keep
// it, each seen in the cursor shape at the next wait. Enter and Ctrl+C end the
// entry, and Ins and Ctrl+R toggle the mode.
TEST(EditLine, SomeKeysSwitchInsertOff) {
  struct ModeCase {
    Key key;
    bool switchesOff;
  };
  const ModeCase cases[] = {
      {kLeft, true},
      {Key::character(0x1d), true},  // Ctrl+]
      {named(KeyName::right), true},
      {Key::character(0x1c), true},  // Ctrl+backslash
      {named(KeyName::home), true},
      {Key::character(0x0b), true},  // Ctrl+K
      {named(KeyName::end), true},
      {Key::character(0x0e), true},  // Ctrl+N
      {named(KeyName::ctrlLeft), true},
      {Key::character(0x02), true},  // Ctrl+B
      {named(KeyName::ctrlRight), true},
      {Key::character(0x06), true},  // Ctrl+F
      {named(KeyName::ctrlEnd), true},
      {Key::character(0x05), true},   // Ctrl+E
      {Key::character(0x1b), true},   // Esc
      {Key::character(0x15), true},   // Ctrl+U
      {Key::character(0x0a), true},   // Ctrl+J
      {Key::character(0x08), false},  // Backspace
      {named(KeyName::del), false},
      {Key::character(0x09), false},  // Tab
      {Key::character(0x14), false},  // Ctrl+T
      {Key::character('x'), false},
      {Key::character(0x01), false},    // Ctrl+A, typed
      {named(KeyName::up), false},      // beeps
      {Key::character(0x07), false},    // Ctrl+G, beeps
      {named(KeyName::ctrlUp), false},  // ignored
      {Key::named(KeyName::function, 1), false},
  };
  // A fresh console and script for each key, so no mode or text carries over from the case before.
  for (const ModeCase& c : cases) {
    Entry entry;
    entry.frontEnd.type("abc\x1d\x12");  // Left, then insert mode on
    entry.frontEnd.press(c.key);
    // The wait for this Enter comes after the tested key has acted, so the shape noted there shows
    // the mode that key left behind.
    entry.frontEnd.type("\r");
    editLine(entry.console);
    EXPECT_EQ(entry.frontEnd.insertShapeAtWait, !c.switchesOff)
        << "key " << static_cast<int>(c.key.name) << " byte " << static_cast<int>(c.key.byte);
  }
}

TEST(EditLine, BeepingKeysBeepAndIgnoredKeysDoNot) {
  Entry entry;
  entry.frontEnd.press(named(KeyName::up));
  entry.frontEnd.type("\x07");
  entry.frontEnd.press(named(KeyName::ctrlUp));
  entry.frontEnd.press(Key::named(KeyName::function, 3));
  entry.frontEnd.type("\r");
  editLine(entry.console);
  // One bell for Up and one for 0x07; Ctrl+Up and the function key are silent.
  EXPECT_EQ(entry.frontEnd.bells, 2);
}

TEST(EditLine, The256thByteAndAnOverlongTabAreRefused) {
  Entry entry;
  // A line holds 255 bytes. From 250 the Tab would have to fill up to 256, the next multiple of 8,
  // so it is refused whole with one beep and adds no blanks. Five of the b's then fit, and the
  // other five beep once each.
  entry.frontEnd.type(std::string(250, 'a') + "\t" + std::string(10, 'b') + "\r");
  const std::string line = editLine(entry.console);
  EXPECT_EQ(line, std::string(250, 'a') + std::string(5, 'b'));
  EXPECT_EQ(entry.frontEnd.bells, 1 + 5);
}

TEST(EditLine, ScreenFollowsEditsAndBlanksOnlyWhatTheLineLeft) {
  Entry entry;
  entry.console.placeCursor(5, 1);
  entry.console.writeText("PROMPT: ......................");
  entry.console.placeCursor(5, 9);
  // The text starts in column 9, after the 8 columns of "PROMPT: ". Two backspaces leave "abcd",
  // and Home with a backspace at the start removes the a, leaving "bcd". The line had reached
  // column 14, so columns 12 to 14 turn blank, while the 16 dots from column 15 on were never part
  // of it and stay.
  entry.frontEnd.type("abcdef\x08\x08\x0b\x08\r");
  EXPECT_EQ(editLine(entry.console), "bcd");
  EXPECT_EQ(entry.console.screen().rowText(5), "PROMPT: bcd   ................");
  EXPECT_EQ(entry.console.screen().cursorRow(), 6);
  EXPECT_EQ(entry.console.screen().cursorColumn(), 1);
}

TEST(EditLine, ControlBytesShowAsGlyphs) {
  Entry entry;
  entry.frontEnd.type("\x01\x1a\r");
  editLine(entry.console);
  // The screen shows bytes 0x01 and 0x1a as their code page 437 glyphs, and rowText gives them in
  // UTF-8.
  EXPECT_EQ(entry.console.screen().rowText(1), "☺→");
}

TEST(EditLine, CursorShownOnNextCellWithInsertShape) {
  Entry entry;
  entry.console.placeCursor(3, 10);
  // There is no Enter on purpose: after Ctrl+R the editor waits once more, the script is at its
  // end, and the Interruption leaves the cursor state of that last wait to be checked.
  entry.frontEnd.type("ab\x12");
  EXPECT_THROW(editLine(entry.console), Interruption);
  EXPECT_TRUE(entry.frontEnd.cursorShownAtWait);
  EXPECT_TRUE(entry.frontEnd.insertShapeAtWait);
}

TEST(EditLine, EnterInsideAWrappedTextGoesBelowTheCursorRow) {
  Entry entry;
  entry.console.placeCursor(10, 71);
  // Ten x fill columns 71 to 80 of row 10 and ten more go to row 11. Home puts the cursor back on
  // row 10, so Enter moves to row 11, onto the wrapped half, and the returned line is still all 20
  // bytes.
  entry.frontEnd.type(std::string(20, 'x') + "\x0b\r");
  EXPECT_EQ(editLine(entry.console), std::string(20, 'x'));
  EXPECT_EQ(entry.console.screen().cursorRow(), 11);
  EXPECT_EQ(entry.console.screen().cursorColumn(), 1);
  EXPECT_EQ(entry.console.screen().rowText(11), std::string(10, 'x'));
}

// A line that ends exactly in column 80 leaves the cursor beyond the row end,
// and Enter makes one line end from there, not two.
TEST(EditLine, EnterAfterALineEndingInColumn80MakesOneLineEnd) {
  for (const int row : {5, 24}) {
    Entry entry;
    entry.console.placeCursor(row, 1);
    entry.console.writeText("PROMPT : ");
    entry.console.placeCursor(row, 31);
    entry.frontEnd.type(std::string(50, 'n') + "\r");
    EXPECT_EQ(editLine(entry.console), std::string(50, 'n'));
    // On row 24 the line end scrolls the text up to row 23 and leaves the cursor on row 24. In
    // both cases the text is therefore in the row above the cursor.
    const int expectedRow = row == 24 ? 24 : row + 1;  // row 24 scrolls once
    EXPECT_EQ(entry.console.screen().cursorRow(), expectedRow) << row;
    EXPECT_EQ(entry.console.screen().cursorColumn(), 1) << row;
    // Index 30 is column 31, where the entry began; the cut drops the prompt and the blanks after
    // it.
    EXPECT_EQ(entry.console.screen().rowText(expectedRow - 1).substr(30), std::string(50, 'n'))
        << row;
  }
}

TEST(EditLine, EntryOnRow24ScrollsAsItGrows) {
  Entry entry;
  entry.console.placeCursor(1, 1);
  entry.console.writeText("top");
  entry.console.placeCursor(24, 71);
  // Ten y reach column 80 of row 24, and the other five make the screen scroll, so the entry now
  // starts in row 23. Home has to follow that move: the Z lands in row 23, column 71.
  entry.frontEnd.type(std::string(15, 'y') +
                      "\x0b"
                      "Z\r");
  EXPECT_EQ(editLine(entry.console), "Z" + std::string(14, 'y'));
  EXPECT_EQ(entry.console.screen().rowText(23), std::string(70, ' ') + "Z" + std::string(9, 'y'));
  EXPECT_EQ(entry.console.screen().rowText(24), std::string(5, 'y'));
  // "top" has scrolled off the screen. Had the cursor gone to the old start row, only the row 23
  // and 24 checks would show it.
  EXPECT_EQ(entry.console.screen().rowText(1), "");
}

TEST(EditLine, LeftFromColumnOneGoesToColumn80OfTheRowAbove) {
  Entry entry;
  entry.console.placeCursor(7, 79);
  // The a and b take columns 79 and 80 of row 7, and the c column 1 of row 8. The first Left goes
  // to the c, the second crosses back to column 80 of row 7, where X replaces the b.
  entry.frontEnd.type("abc\x1d\x1dX\r");
  EXPECT_EQ(editLine(entry.console), "aXc");
  EXPECT_EQ(entry.console.screen().cell(7, 80).byte, 'X');
}

TEST(EditLine, CtrlTTogglesTheLabelLine) {
  Entry entry;
  entry.console.placeCursor(4, 1);
  entry.frontEnd.type("a\x14");
  // Queued separately because "\x14b" in one literal would be read as a single hex escape, b being
  // a hex digit.
  entry.frontEnd.type("b\r");
  EXPECT_EQ(editLine(entry.console), "ab");
  EXPECT_EQ(entry.console.screen().rowText(25),
            "1       2       3       4       5       6       7       8       9       10");
  // The label line outlasts the entry that switched it on, so a Ctrl+T in a later entry on the
  // same console switches it off.
  entry.frontEnd.type("\x14\r");
  editLine(entry.console);
  EXPECT_EQ(entry.console.screen().rowText(25), "");
}

TEST(EditLine, CtrlCWritesBreakAfterTheText) {
  Entry entry;
  entry.console.placeCursor(5, 31);
  // The cursor is on the b when Ctrl+C comes, yet the break text has to follow the c and leave the
  // typed text whole.
  entry.frontEnd.type("abc\x1d\x1d\x03");
  // Caught by hand because the fields of the exception are checked, and not just its type.
  try {
    editLine(entry.console);
    ADD_FAILURE() << "Ctrl+C did not abandon the entry";
  } catch (const Interruption& interruption) {
    EXPECT_EQ(interruption.cause, Interruption::Cause::breakKey);
    EXPECT_TRUE(interruption.duringEntry);
  }
  EXPECT_EQ(entry.console.screen().rowText(5), std::string(30, ' ') + "abc*Break*");
}

TEST(PromptInteger, RejectedLinesTakeTheirRows) {
  Entry entry;
  entry.console.placeCursor(8, 1);
  // Two answers are refused before the 7. The number 40000 is out of range and costs four rows:
  // the answer, a blank one, "Overflow" and "Redo from start". 12x is no number and costs three,
  // without a row for the kind of error. The prompts therefore stand in rows 8, 12 and 15.
  entry.frontEnd.type("40000\r12x\r7\r");
  EXPECT_EQ(promptInteger(entry.console, "COLUMN : ", false), 7);
  EXPECT_EQ(entry.console.screen().rowText(8), "COLUMN : 40000");
  EXPECT_EQ(entry.console.screen().rowText(9), "");
  EXPECT_EQ(entry.console.screen().rowText(10), "Overflow");
  EXPECT_EQ(entry.console.screen().rowText(11), "Redo from start");
  EXPECT_EQ(entry.console.screen().rowText(12), "COLUMN : 12x");
  EXPECT_EQ(entry.console.screen().rowText(13), "");
  EXPECT_EQ(entry.console.screen().rowText(14), "Redo from start");
  EXPECT_EQ(entry.console.screen().rowText(15), "COLUMN : 7");
  EXPECT_EQ(entry.console.screen().cursorRow(), 16);
}

TEST(PromptText, QuestionMarkAndTrimming) {
  Entry entry;
  entry.frontEnd.type("  q  \r");
  EXPECT_EQ(promptText(entry.console, "Go : ", true), "q");
  // The trimming affects only the returned text: the two blanks typed before the q stay on the
  // screen, after the question mark and the blank that belong to the prompt.
  EXPECT_EQ(entry.console.screen().rowText(1), "Go : ?   q");
}

TEST(PromptText, TypeMismatchMessage) {
  Entry entry;
  entry.frontEnd.type("1.5%\r3\r");
  EXPECT_EQ(promptInteger(entry.console, "N: ", false), 3);
  // The prompt is in row 1 and row 2 stays blank, as with an overflow, so the message is in row 3.
  EXPECT_EQ(entry.console.screen().rowText(3), "Type mismatch");
}

}  // namespace
}  // namespace varnok
