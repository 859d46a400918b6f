// The command line's words, case by case: what each asks for, or what is
// wrong with it.
#include "run/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnok {
namespace {

using Mode = CommandLine::Mode;

// One command line and what parsing it must give. The cases name just the fields they need and the
// defaults fill the rest; designated initializers must keep the order in which the fields are
// declared here.
struct LineCase {
  // Becomes the last part of the test's name, so it must be unique within the table and made of
  // letters and digits.
  const char* name = "";
  // The arguments alone, without the program's name in front; an empty list is a start without
  // arguments.
  std::vector<std::string> words{};
  Mode mode = Mode::dialogue;
  std::string input{}, output{};  // for a copy
  // Compared as plain numbers after parsing, so a case can write "&H1F" in its words and expect 31
  // here.
  int begin = 0, end = 0;
  bool summary = false;
  // Only the beginning is held to the message, which leaves the rest of its wording free. An empty
  // text would match every message, so a case for a wrong line has to fill this in.
  std::string wrongStart{};  // for a wrong line: how its message starts
  // Shows the case by its name in GoogleTest's output instead of a dump of the object's bytes.
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

class CommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, Parses) {
  const LineCase& c = GetParam();
  const CommandLine line = parseCommandLine(c.words);
  // Stops here on a different mode, since the fields below have meaning only for the expected one.
  // The parser's message is printed along, which tells why a line meant as good was refused.
  ASSERT_EQ(line.mode, c.mode) << line.wrong;
  // Names, columns and the summary flag are compared for a copy only; for help, version and the
  // dialogue the mode is the whole result.
  if (c.mode == Mode::copy) {
    EXPECT_EQ(line.inputName, c.input);
    EXPECT_EQ(line.outputName, c.output);
    EXPECT_EQ(line.columns.beginColumn, c.begin);
    EXPECT_EQ(line.columns.endColumn, c.end);
    EXPECT_EQ(line.summary, c.summary);
  }
  if (c.mode == Mode::wrong) {
    // Searching backwards from position 0 can match only at the very start, so the result is 0
    // when the message begins with the text and npos otherwise.
    EXPECT_EQ(line.wrong.rfind(c.wrongStart, 0), 0u) << line.wrong;
  }
}

// Numbers may be written in several forms: "&H1F" is 31, "1E2" is 100, and blanks inside are
// dropped, so " 1 2" is 12. Columns run from 1 to 32767, the largest 16-bit signed value, which
// makes 32768 and 40000 wrong. END may equal BEGIN but not lie below it. Input and output must
// differ, yet "-" may stand for both. A lone "-" is an operand, while "-x" is an unknown option
// unless "--" comes before it.
INSTANTIATE_TEST_SUITE_P(
    Words, CommandLineTest,
    ::testing::Values(
        LineCase{.name = "NothingIsTheDialogue", .words = {}, .mode = Mode::dialogue},
        LineCase{.name = "Help", .words = {"--help"}, .mode = Mode::help},
        LineCase{.name = "ShortHelp", .words = {"-h"}, .mode = Mode::help},
        LineCase{.name = "HelpWinsOverTheRest", .words = {"a", "--help", "x"}, .mode = Mode::help},
        LineCase{.name = "Version", .words = {"--version"}, .mode = Mode::version},
        LineCase{.name = "Copy",
                 .words = {"in.txt", "out.txt", "3", "5"},
                 .mode = Mode::copy,
                 .input = "in.txt",
                 .output = "out.txt",
                 .begin = 3,
                 .end = 5},
        LineCase{.name = "Summary",
                 .words = {"--summary", "a", "b", "1", "1"},
                 .mode = Mode::copy,
                 .input = "a",
                 .output = "b",
                 .begin = 1,
                 .end = 1,
                 .summary = true},
        LineCase{.name = "SummaryAfterTheOperands",
                 .words = {"a", "b", "1", "1", "--summary"},
                 .mode = Mode::copy,
                 .input = "a",
                 .output = "b",
                 .begin = 1,
                 .end = 1,
                 .summary = true},
        LineCase{.name = "FilterBothWays",
                 .words = {"-", "-", "10", "20"},
                 .mode = Mode::copy,
                 .input = "-",
                 .output = "-",
                 .begin = 10,
                 .end = 20},
        LineCase{.name = "NumberFormsOfAnAnswer",
                 .words = {"a", "b", "&H1F", "1E2"},
                 .mode = Mode::copy,
                 .input = "a",
                 .output = "b",
                 .begin = 31,
                 .end = 100},
        LineCase{.name = "BlanksInANumber",
                 .words = {"a", "b", " 1 2", "255"},
                 .mode = Mode::copy,
                 .input = "a",
                 .output = "b",
                 .begin = 12,
                 .end = 255},
        LineCase{.name = "DoubleDashEndsOptions",
                 .words = {"--", "-x", "--help", "1", "2"},
                 .mode = Mode::copy,
                 .input = "-x",
                 .output = "--help",
                 .begin = 1,
                 .end = 2},
        LineCase{.name = "UnknownOption",
                 .words = {"--fast", "a", "b", "1", "2"},
                 .mode = Mode::wrong,
                 .wrongStart = "unknown option '--fast'"},
        LineCase{.name = "UnknownShortOption",
                 .words = {"-x", "a", "b", "1"},
                 .mode = Mode::wrong,
                 .wrongStart = "unknown option '-x'"},
        LineCase{.name = "TooFew",
                 .words = {"a", "b", "1"},
                 .mode = Mode::wrong,
                 .wrongStart = "missing operand: END"},
        LineCase{.name = "OnlyNames",
                 .words = {"a", "b"},
                 .mode = Mode::wrong,
                 .wrongStart = "missing operands: BEGIN END"},
        LineCase{.name = "TooMany",
                 .words = {"a", "b", "1", "2", "3"},
                 .mode = Mode::wrong,
                 .wrongStart = "too many operands"},
        LineCase{.name = "SameNameTwice",
                 .words = {"a", "a", "1", "2"},
                 .mode = Mode::wrong,
                 .wrongStart = "the input and the output must be different names"},
        LineCase{.name = "BeginZero",
                 .words = {"a", "b", "0", "2"},
                 .mode = Mode::wrong,
                 .wrongStart = "BEGIN"},
        // Columns go as far as the longest record, in every number form.
        LineCase{.name = "ColumnsPastTheDialogues255",
                 .words = {"a", "b", "300", "310"},
                 .mode = Mode::copy,
                 .input = "a",
                 .output = "b",
                 .begin = 300,
                 .end = 310},
        LineCase{.name = "ColumnsToTheLongestRecord",
                 .words = {"a", "b", "&H7FFF", "32767"},
                 .mode = Mode::copy,
                 .input = "a",
                 .output = "b",
                 .begin = 32767,
                 .end = 32767},
        LineCase{.name = "BeginPastTheLongestRecord",
                 .words = {"a", "b", "32768", "32768"},
                 .mode = Mode::wrong,
                 .wrongStart = "BEGIN must be 1 - 32767"},
        LineCase{.name = "BeginNotANumber",
                 .words = {"a", "b", "x", "2"},
                 .mode = Mode::wrong,
                 .wrongStart = "BEGIN"},
        LineCase{.name = "EndBelowBegin",
                 .words = {"a", "b", "5", "4"},
                 .mode = Mode::wrong,
                 .wrongStart = "END"},
        LineCase{.name = "EndBelowBeginPast255",
                 .words = {"a", "b", "400", "399"},
                 .mode = Mode::wrong,
                 .wrongStart = "END must be 1 - 32767 and not below BEGIN"},
        LineCase{.name = "EndOverflows",
                 .words = {"a", "b", "5", "40000"},
                 .mode = Mode::wrong,
                 .wrongStart = "END"},
        LineCase{.name = "EmptyName",
                 .words = {"", "b", "1", "2"},
                 .mode = Mode::wrong,
                 .wrongStart = "an empty file name"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(CommandLine, LfAsksForLineFeedTextAnywhereBeforeTheDoubleDash) {
  // Without the option, the line end rule is crOrCrLf; the last check of this test expects the
  // same value.
  EXPECT_EQ(parseCommandLine({"a", "b", "1", "2"}).lineEnds, LineEnds::crOrCrLf);
  // The first list spells out its type so that the compiler can deduce the element type for the
  // whole braced list; the second list has none of its own.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--lf", "a", "b", "1", "2"},
        {"a", "b", "--summary", "1", "2", "--lf"}}) {
    const CommandLine line = parseCommandLine(words);
    ASSERT_EQ(line.mode, Mode::copy) << line.wrong;
    EXPECT_EQ(line.lineEnds, LineEnds::lf);
    // Shows that the option was not counted as an operand, which would have moved the names along
    // by one.
    EXPECT_EQ(line.inputName, "a");
  }
  // Behind "--" the same word is an ordinary file name: it becomes the input and leaves the line
  // end rule alone.
  const CommandLine named = parseCommandLine({"--", "--lf", "b", "1", "2"});
  ASSERT_EQ(named.mode, Mode::copy) << named.wrong;
  EXPECT_EQ(named.inputName, "--lf");
  EXPECT_EQ(named.lineEnds, LineEnds::crOrCrLf);
}

// A record rule alone is the dialogue with that rule; with a summary or a
// progress line it asks for the operands still.
TEST(CommandLine, ARecordRuleAloneStartsTheDialogueWithIt) {
  // No operands are given here, yet the mode is not wrong as it is for an incomplete copy.
  const CommandLine lf = parseCommandLine({"--lf"});
  EXPECT_EQ(lf.mode, Mode::dialogue);
  EXPECT_EQ(lf.lineEnds, LineEnds::lf);
  // The length's own word belongs to the option; taken as an operand, "80" would make this an
  // incomplete copy.
  const CommandLine fixed = parseCommandLine({"--record-length", "80"});
  EXPECT_EQ(fixed.mode, Mode::dialogue);
  EXPECT_EQ(fixed.recordLength, 80);
  // None of these three lines has operands. A summary or a progress option beside one rule, or
  // both rules at once, is enough to keep the dialogue from starting.
  EXPECT_EQ(parseCommandLine({"--lf", "--summary"}).mode, Mode::wrong);
  EXPECT_EQ(parseCommandLine({"--record-length", "80", "--progress"}).mode, Mode::wrong);
  EXPECT_EQ(parseCommandLine({"--lf", "--record-length", "80"}).mode, Mode::wrong);
}

TEST(CommandLine, RecordLengthTakesTheNextWordOrTheOneAfterAnEqualsSign) {
  // 0 stands for no record length given.
  EXPECT_EQ(parseCommandLine({"a", "b", "1", "2"}).recordLength, 0);
  // The separate form takes the following word with it wherever it stands, even between two
  // operands: in the third line "&H50", which is 5 * 16 = 80, goes to the option and "b" is still
  // the output name.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--record-length", "80", "a", "b", "1", "2"},
        {"a", "b", "1", "2", "--record-length=80"},
        {"a", "--record-length", "&H50", "b", "1", "2"}}) {
    const CommandLine line = parseCommandLine(words);
    ASSERT_EQ(line.mode, Mode::copy) << line.wrong;
    EXPECT_EQ(line.recordLength, 80);
    EXPECT_EQ(line.inputName, "a");
    EXPECT_EQ(line.outputName, "b");
  }
  // The longest record length tried, equal to the highest column a copy accepts.
  EXPECT_EQ(parseCommandLine({"--record-length", "32767", "a", "b", "1", "2"}).recordLength, 32767);
  // After "--" the option's name is the input file and takes no word with it, so "b", "1" and "2"
  // remain to complete the four operands.
  const CommandLine named = parseCommandLine({"--", "--record-length", "b", "1", "2"});
  ASSERT_EQ(named.mode, Mode::copy) << named.wrong;
  EXPECT_EQ(named.inputName, "--record-length");
}

}  // namespace
}  // namespace varnok
