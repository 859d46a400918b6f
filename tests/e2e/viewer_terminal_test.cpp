// Watching a run in a real terminal: the ruler's colours, the viewer's rows and
// its answers.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/answers.hpp"
#include "support/programs.hpp"
#include "support/pty_terminal.hpp"
#include "support/temporary_folder.hpp"
#include "support/text_files.hpp"

namespace {

namespace fs = std::filesystem;
using varnok::testing::PtyTerminal;

// Each number ends on the column it names, so the text runs to column 75. Tests compare it with
// whole rows and with the final picture.
constexpr const char* kRuler =
    "    5   10    5   20    5   30    5   40    5   50    5   60    5   70    5";

using varnok::testing::slurp;

// Each test gets its own folder and a fresh in.txt, so the out.txt it reads back comes from its
// own run.
class ViewerTerminalTest : public ::testing::Test {
 protected:
  // The lengths pick the layouts: 80 bytes fill a row exactly, 5 leave most of it blank, 700 need
  // nine rows, and 90 wrap onto a second.
  void SetUp() override {
    std::ofstream(dir_ / "in.txt", std::ios::binary) << std::string(80, 'a') << "\r\nshort\r\n"
                                                     << std::string(700, 'b') << "\r\n"
                                                     << std::string(90, 'c') << "\r\n";
  }

  // Sends the answers to the whole dialogue in one go and hands back the program standing at the
  // viewer's first question, with the first record on the screen. The checks are EXPECT because
  // ASSERT cannot be used in a function that returns a value.
  std::unique_ptr<PtyTerminal> start(const std::string& term, int begin, int end) {
    auto terminal = std::make_unique<PtyTerminal>(varnok::testing::varnokBinary(), term, dir_);
    EXPECT_TRUE(terminal->settle());
    terminal->send(varnok::testing::answers({.begin = begin, .end = end, .view = true}));
    EXPECT_TRUE(terminal->settle());
    return terminal;
  }
  varnok::testing::TemporaryFolder folder_{"pty"};
  // A reference into folder_, which must therefore be declared first.
  const fs::path& dir_ = folder_.path();
};

struct RulerCase {
  int begin, end;
  // GoogleTest finds this by its argument's type, so a failing case prints as 10-20 and not as raw
  // bytes.
  friend void PrintTo(const RulerCase& c, std::ostream* os) { *os << c.begin << "-" << c.end; }
};

class RulerColoursTest : public ViewerTerminalTest,
                         public ::testing::WithParamInterface<std::tuple<std::string, RulerCase>> {
};

// Looks at all 80 cells, blanks included: the range 77-79 lies wholly past the ruler's last digit.
// Both ends belong to the range, so 10 to 20 highlights eleven cells.
TEST_P(RulerColoursTest, OmittedColumnsAreHighlighted) {
  const auto& [term, range] = GetParam();
  auto terminal = start(term, range.begin, range.end);
  ASSERT_EQ(terminal->rowText(16), kRuler);
  // On vt100 the highlight is looked for as reverse video, since there are no colours to compare.
  const bool colour = term != "vt100";
  for (int column = 1; column <= 80; ++column) {
    const auto cell = terminal->cell(16, column);
    const bool highlighted = column >= range.begin && column <= range.end;
    if (colour) {
      EXPECT_EQ(cell.foreground, highlighted ? 0 : 7) << term << " column " << column;
      EXPECT_EQ(cell.background, highlighted ? 7 : 0) << term << " column " << column;
    } else {
      EXPECT_EQ(cell.reverse, highlighted) << term << " column " << column;
    }
  }
}

// Two terminals times six ranges give twelve tests. Test names may not hold a hyphen, so they are
// built from words, as in Colours10to20.
INSTANTIATE_TEST_SUITE_P(
    Examples, RulerColoursTest,
    ::testing::Combine(::testing::Values("xterm-256color", "vt100"),
                       ::testing::Values(RulerCase{1, 5}, RulerCase{10, 20}, RulerCase{30, 30},
                                         RulerCase{40, 75}, RulerCase{70, 78}, RulerCase{77, 79})),
    [](const auto& testCase) {
      const RulerCase& range = std::get<1>(testCase.param);
      return std::string(std::get<0>(testCase.param) == "vt100" ? "NoColours" : "Colours") +
             std::to_string(range.begin) + "to" + std::to_string(range.end);
    });

TEST_F(ViewerTerminalTest, ShortAndLongRecordsEnterAndStopping) {
  auto terminal = start("xterm-256color", 3, 5);
  EXPECT_EQ(terminal->rowText(17), std::string(80, 'a'));
  // The record as read stands above the record as written: 80 bytes less columns 3 to 5 leave 77.
  EXPECT_EQ(terminal->rowText(18), std::string(77, 'a'));
  EXPECT_EQ(terminal->rowText(19), " View next record too?  (Y/N)");
  // Enter is no answer: the question stays, and nothing moves down a row.
  for (int i = 0; i < 3; ++i) {
    terminal->send("\r");
    ASSERT_TRUE(terminal->settle());
  }
  EXPECT_EQ(terminal->rowText(19), " View next record too?  (Y/N)");
  EXPECT_EQ(terminal->rowText(20), "");
  terminal->send("y");
  ASSERT_TRUE(terminal->settle());
  // "short" is cut too: 3 to 5 of its 5 bytes.
  // Column 80 keeps what the first record left there: the work area is blanked to column 79.
  EXPECT_EQ(terminal->rowText(17), "short" + std::string(74, ' ') + "a");
  EXPECT_EQ(terminal->rowText(18), "sh");
  terminal->send("y");
  ASSERT_TRUE(terminal->settle());
  // 700 bytes from row 17 run past row 24: the whole screen moved up, title and all.
  EXPECT_NE(terminal->rowText(1), "VARNOK  Ver. " VARNOK_VERSION);
  // The cut record is 697 bytes, eight full rows and 57 more, and its last row ends up on row 24.
  EXPECT_EQ(terminal->rowText(24), std::string(57, 'b'));
  // Row 19 is blanked to column 50 only: the record's text beyond stays visible.
  EXPECT_EQ(terminal->rowText(19),
            " View next record too?  (Y/N)" + std::string(21, ' ') + std::string(30, 'b'));
  // After n the 90-byte record is copied without being shown.
  terminal->send("n");
  EXPECT_EQ(terminal->waitForExit(), 0);
  EXPECT_EQ(slurp(dir_ / "out.txt"), std::string(77, 'a') + "\r\nsh\r\n" + std::string(697, 'b') +
                                         "\r\n" + std::string(87, 'c') + "\r\n");
}

TEST_F(ViewerTerminalTest, NErasesTheRulerAndTheRunGoesOn) {
  auto terminal = start("xterm-256color", 1, 10);
  terminal->send("N");
  EXPECT_EQ(terminal->waitForExit(), 0);
  // "short" ends before column 10, so it is written whole; the other records lose ten bytes each.
  EXPECT_EQ(slurp(dir_ / "out.txt"), std::string(70, 'a') + "\r\nshort\r\n" +
                                         std::string(690, 'b') + "\r\n" + std::string(80, 'c') +
                                         "\r\n");
  EXPECT_EQ(terminal->outputLines().find(std::string(kRuler) + "\n"), std::string::npos)
      << "the ruler row was erased before the end";
}

// Ctrl+C at the viewer's question is an answer, not a break: the watching
// stops, and the copy goes on to its end.
TEST_F(ViewerTerminalTest, CtrlCAtTheQuestionStopsOnlyTheWatching) {
  auto terminal = start("xterm-256color", 1, 10);
  terminal->send("\x03");
  EXPECT_EQ(terminal->waitForExit(), 0);
  EXPECT_EQ(slurp(dir_ / "out.txt"), std::string(70, 'a') + "\r\nshort\r\n" +
                                         std::string(690, 'b') + "\r\n" + std::string(80, 'c') +
                                         "\r\n");
  EXPECT_EQ(terminal->outputLines().find("*Break*"), std::string::npos);
}

// One y for each of the first two records, then q at the third. The record on the screen at q is
// not written, whereas n at the same record writes it and all that follow.
TEST_F(ViewerTerminalTest, KeysTypedAheadAnswerTheQuestionsAndQKeepsEarlierRecords) {
  auto terminal = start("xterm-256color", 3, 5);
  terminal->send("yyq");
  EXPECT_EQ(terminal->waitForExit(), 0);
  EXPECT_EQ(slurp(dir_ / "out.txt"), std::string(77, 'a') + "\r\nsh\r\n");
}

// Under --utf8, in a terminal of 80 x 24: each character of a record in a
// cell of its own, under the ruler's column of its place in the record, the
// ones no cell can show as they are by their stand-ins.
TEST(ViewerUtf8TerminalTest, CharactersStandOneToACellUnderTheRuler) {
  varnok::testing::TemporaryFolder folder("pty");
  std::ofstream(folder.path() / "in.txt", std::ios::binary)
      << "M\xc3\xbcller    0042\r\n"
      << "\xe4\xb8\xad"
         "e\xcc\x81\xc2\x85\xff\x01\tza 0044\r\n";
  PtyTerminal terminal(varnok::testing::varnokBinary(), "xterm-256color", folder.path(), 24, 80, {},
                       {"--utf8"});
  ASSERT_TRUE(terminal.settle());
  terminal.send(varnok::testing::answers({.begin = 11, .end = 14, .view = true}));
  ASSERT_TRUE(terminal.settle());
  EXPECT_EQ(terminal.rowText(16), kRuler);
  EXPECT_EQ(terminal.rowText(17), "Müller    0042");
  EXPECT_EQ(terminal.rowText(18), "Müller");
  EXPECT_EQ(terminal.cell(16, 10).text + terminal.cell(17, 11).text, "00");
  EXPECT_EQ(terminal.cell(17, 11).background, 0);  // a record is not highlighted
  terminal.send("y");
  ASSERT_TRUE(terminal.settle());
  EXPECT_EQ(terminal.rowText(17), "□e◌��☺○za 0044");
  EXPECT_EQ(terminal.rowText(18), "□e◌��☺○za");
  EXPECT_EQ(terminal.cell(17, 14).text, "4");
  terminal.send("n");
  EXPECT_EQ(terminal.waitForExit(), 0);
  EXPECT_EQ(slurp(folder.path() / "out.txt"),
            "M\xc3\xbcller    \r\n\xe4\xb8\xad"
            "e\xcc\x81\xc2\x85\xff\x01\tza \r\n");
}

}  // namespace
