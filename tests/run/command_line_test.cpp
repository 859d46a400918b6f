// The command line's words, case by case: what each asks for, or what is
// wrong with it.
#include "run/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnok {
namespace {

using Mode = CommandLine::Mode;

struct LineCase {
  const char* name;
  std::vector<std::string> words;
  Mode mode;
  std::string input, output;  // for a copy
  int begin, end;
  bool summary;
  std::string wrongStart;  // for a wrong line: how its message starts
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

class CommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, Parses) {
  const LineCase& c = GetParam();
  const CommandLine line = parseCommandLine(c.words);
  ASSERT_EQ(line.mode, c.mode) << line.wrong;
  if (c.mode == Mode::copy) {
    EXPECT_EQ(line.inputName, c.input);
    EXPECT_EQ(line.outputName, c.output);
    EXPECT_EQ(line.columns.beginColumn, c.begin);
    EXPECT_EQ(line.columns.endColumn, c.end);
    EXPECT_EQ(line.summary, c.summary);
  }
  if (c.mode == Mode::wrong) {
    EXPECT_EQ(line.wrong.rfind(c.wrongStart, 0), 0u) << line.wrong;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Words, CommandLineTest,
    ::testing::Values(
        LineCase{"NothingIsTheDialogue", {}, Mode::dialogue, "", "", 0, 0, false, ""},
        LineCase{"Help", {"--help"}, Mode::help, "", "", 0, 0, false, ""},
        LineCase{"ShortHelp", {"-h"}, Mode::help, "", "", 0, 0, false, ""},
        LineCase{"HelpWinsOverTheRest", {"a", "--help", "x"}, Mode::help, "", "", 0, 0, false, ""},
        LineCase{"Version", {"--version"}, Mode::version, "", "", 0, 0, false, ""},
        LineCase{"Copy",
                 {"in.txt", "out.txt", "3", "5"},
                 Mode::copy,
                 "in.txt",
                 "out.txt",
                 3,
                 5,
                 false,
                 ""},
        LineCase{
            "Summary", {"--summary", "a", "b", "1", "1"}, Mode::copy, "a", "b", 1, 1, true, ""},
        LineCase{"SummaryAfterTheOperands",
                 {"a", "b", "1", "1", "--summary"},
                 Mode::copy,
                 "a",
                 "b",
                 1,
                 1,
                 true,
                 ""},
        LineCase{"FilterBothWays", {"-", "-", "10", "20"}, Mode::copy, "-", "-", 10, 20, false, ""},
        LineCase{"NumberFormsOfAnAnswer",
                 {"a", "b", "&H1F", "1E2"},
                 Mode::copy,
                 "a",
                 "b",
                 31,
                 100,
                 false,
                 ""},
        LineCase{
            "BlanksInANumber", {"a", "b", " 1 2", "255"}, Mode::copy, "a", "b", 12, 255, false, ""},
        LineCase{"DoubleDashEndsOptions",
                 {"--", "-x", "--help", "1", "2"},
                 Mode::copy,
                 "-x",
                 "--help",
                 1,
                 2,
                 false,
                 ""},
        LineCase{"UnknownOption",
                 {"--fast", "a", "b", "1", "2"},
                 Mode::wrong,
                 "",
                 "",
                 0,
                 0,
                 false,
                 "unknown option '--fast'"},
        LineCase{"UnknownShortOption",
                 {"-x", "a", "b", "1"},
                 Mode::wrong,
                 "",
                 "",
                 0,
                 0,
                 false,
                 "unknown option '-x'"},
        LineCase{
            "TooFew", {"a", "b", "1"}, Mode::wrong, "", "", 0, 0, false, "missing operand: END"},
        LineCase{"OnlyNames",
                 {"a", "b"},
                 Mode::wrong,
                 "",
                 "",
                 0,
                 0,
                 false,
                 "missing operands: BEGIN END"},
        LineCase{"TooMany",
                 {"a", "b", "1", "2", "3"},
                 Mode::wrong,
                 "",
                 "",
                 0,
                 0,
                 false,
                 "too many operands"},
        LineCase{"SameNameTwice",
                 {"a", "a", "1", "2"},
                 Mode::wrong,
                 "",
                 "",
                 0,
                 0,
                 false,
                 "the input and the output must be different names"},
        LineCase{"BeginZero", {"a", "b", "0", "2"}, Mode::wrong, "", "", 0, 0, false, "BEGIN"},
        LineCase{
            "BeginPast255", {"a", "b", "256", "300"}, Mode::wrong, "", "", 0, 0, false, "BEGIN"},
        LineCase{
            "BeginNotANumber", {"a", "b", "x", "2"}, Mode::wrong, "", "", 0, 0, false, "BEGIN"},
        LineCase{"EndBelowBegin", {"a", "b", "5", "4"}, Mode::wrong, "", "", 0, 0, false, "END"},
        LineCase{"EndPast255", {"a", "b", "5", "256"}, Mode::wrong, "", "", 0, 0, false, "END"},
        LineCase{"EndOverflows", {"a", "b", "5", "40000"}, Mode::wrong, "", "", 0, 0, false, "END"},
        LineCase{"EmptyName",
                 {"", "b", "1", "2"},
                 Mode::wrong,
                 "",
                 "",
                 0,
                 0,
                 false,
                 "an empty file name"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(CommandLine, LfAsksForLineFeedTextAnywhereBeforeTheDoubleDash) {
  EXPECT_EQ(parseCommandLine({"a", "b", "1", "2"}).lineEnds, LineEnds::crOrCrLf);
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--lf", "a", "b", "1", "2"},
        {"a", "b", "--summary", "1", "2", "--lf"}}) {
    const CommandLine line = parseCommandLine(words);
    ASSERT_EQ(line.mode, Mode::copy) << line.wrong;
    EXPECT_EQ(line.lineEnds, LineEnds::lf);
    EXPECT_EQ(line.inputName, "a");
  }
  const CommandLine named = parseCommandLine({"--", "--lf", "b", "1", "2"});
  ASSERT_EQ(named.mode, Mode::copy) << named.wrong;
  EXPECT_EQ(named.inputName, "--lf");
  EXPECT_EQ(named.lineEnds, LineEnds::crOrCrLf);
  EXPECT_EQ(parseCommandLine({"--lf"}).mode, Mode::wrong);
}

}  // namespace
}  // namespace varnok
