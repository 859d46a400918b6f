// The full-screen program under the environments users have: it takes only the
// character type from the locale, serves a UTF-8 locale that is not installed
// with C.UTF-8 and says so, and takes its size from the terminal itself, never
// from LINES and COLUMNS.
#include <gtest/gtest.h>

#include <locale.h>

#include <string>
#include <vector>

#include "support/decimal_comma_locale.hpp"
#include "support/headless_run.hpp"
#include "support/pty_terminal.hpp"
#include "support/temporary_folder.hpp"
#include "support/text_files.hpp"

namespace {

using varnok::testing::DecimalCommaLocale;
using varnok::testing::PtyTerminal;
using varnok::testing::slurp;
using varnok::testing::spit;

// A locale no system has.
constexpr const char* kMissingUtf8 = "xx_YY.UTF-8";

std::string binary() {
  return varnok::testing::varnokBinary();
}

// How often `line` stands in `text`.
int occurrences(const std::string& text, const std::string& line) {
  int count = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
    ++count;
  }
  return count;
}

class LocaleTerminalTest : public ::testing::Test {
 protected:
  void type(PtyTerminal& terminal, const std::string& text) {
    terminal.send(text);
    ASSERT_TRUE(terminal.settle());
  }

  varnok::testing::TemporaryFolder folder_{"locale-pty"};
  const std::filesystem::path& dir_ = folder_.path();
};

// Whichever variable brings the decimal comma, the answers 2.6 and 3.6 are
// columns 3 and 4, as headless and the README have it, and the summary's
// counts are plain digits: the picture left in the shell is the headless one.
TEST_F(LocaleTerminalTest, NumbersDoNotFollowADecimalCommaLocale) {
  const DecimalCommaLocale& locale = DecimalCommaLocale::made();
  if (!locale.whyNot().empty()) GTEST_SKIP() << locale.whyNot();
  spit(dir_ / "in.txt", "abcdefghij\r\n");
  const std::string keys = "in.txt\rout.txt\r2.6\r3.6\rn\r\r";
  const varnok::testing::HeadlessRun headless = varnok::testing::runHeadless(dir_, keys);
  ASSERT_EQ(headless.status, 0);
  ASSERT_EQ(slurp(dir_ / "out.txt"), "abefghij\r\n");
  std::string picture = headless.screen;
  while (picture.size() >= 2 && picture.substr(picture.size() - 2) == "\n\n") picture.pop_back();
  ASSERT_NE(picture.find(" RECORDS IN       :  1\n"), std::string::npos) << picture;

  for (const std::string variable : {"LANG", "LC_ALL", "LC_NUMERIC"}) {
    std::filesystem::remove(dir_ / "out.txt");
    PtyTerminal terminal(binary(), "xterm-256color", dir_, 25, 80,
                         {locale.locpath(), variable + "=" + DecimalCommaLocale::kName});
    ASSERT_TRUE(terminal.settle());
    terminal.send(keys);
    EXPECT_EQ(terminal.waitForExit(), 0) << variable;
    EXPECT_EQ(slurp(dir_ / "out.txt"), "abefghij\r\n") << variable;
    EXPECT_NE(terminal.outputLines().find(picture), std::string::npos)
        << variable << ": the picture left in the shell is not the headless one:\n"
        << terminal.outputLines();
  }
}

// The glyphs go out as the user's character type asks: in a UTF-8 locale as
// UTF-8, in C.UTF-8 when a UTF-8 one is not installed, and in ASCII where the
// locale says so. A locale that is not installed is named on standard error
// once, after the terminal is restored; an installed one is not.
TEST_F(LocaleTerminalTest, TheCharacterTypeAndALocaleThatIsNotInstalled) {
  const DecimalCommaLocale& locale = DecimalCommaLocale::made();
  if (!locale.whyNot().empty()) GTEST_SKIP() << locale.whyNot();
  for (const char* name : {kMissingUtf8, "xx_YY.ISO-8859-1"}) {
    locale_t missing = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
    if (missing != static_cast<locale_t>(0)) {
      ::freelocale(missing);
      GTEST_SKIP() << "the locale " << name << " is installed here; the test needs it missing";
    }
  }
  // Box corners and lines, a face, shades: the viewer shows the record as read.
  spit(dir_ / "in.txt",
       "\xda\xc4\xbf\xb3\x01\xb0\xdb"
       "abc\r\n");
  const std::string glyphs = "┌─┐│☺░█abc";
  const std::string ascii = "???????abc";
  const std::string noteOfMissing =
      std::string("varnok: the locale '") + kMissingUtf8 + "' is not installed; using C.UTF-8\n";
  const struct {
    std::vector<std::string> environment;
    std::string term;
    std::string shown;  // row 17, the record as read
    std::string note;   // the line on standard error
  } cases[] = {
      {{locale.locpath(), std::string("LANG=") + DecimalCommaLocale::kName},
       "xterm-256color",
       glyphs,
       ""},
      {{std::string("LANG=") + kMissingUtf8}, "xterm-256color", glyphs, noteOfMissing},
      {{std::string("LANG=") + kMissingUtf8}, "screen", glyphs, noteOfMissing},
      // The first of LC_ALL, LC_CTYPE and LANG that is set is the one asked of.
      {{"LANG=C", std::string("LC_ALL=") + kMissingUtf8}, "xterm-256color", glyphs, noteOfMissing},
      {{"LANG=C", std::string("LC_CTYPE=") + kMissingUtf8},
       "xterm-256color",
       glyphs,
       noteOfMissing},
      {{std::string("LANG=") + kMissingUtf8, "LC_CTYPE=C.UTF-8"}, "xterm-256color", glyphs, ""},
      // Another character set is not UTF-8's: ASCII, as the locale C gives.
      {{"LANG=xx_YY.ISO-8859-1"},
       "xterm-256color",
       ascii,
       "varnok: the locale 'xx_YY.ISO-8859-1' is not installed; glyphs outside ASCII show as "
       "'?'\n"},
      {{"LANG=C"}, "xterm-256color", ascii, ""},
  };
  for (const auto& c : cases) {
    const std::string where = c.environment.back() + " under " + c.term;
    std::filesystem::remove(dir_ / "out.txt");
    PtyTerminal terminal(binary(), c.term, dir_, 25, 80, c.environment);
    ASSERT_TRUE(terminal.settle());
    type(terminal, "in.txt\rout.txt\r2\r3\ry\r\r");
    EXPECT_EQ(terminal.rowText(17), c.shown) << where;
    EXPECT_EQ(terminal.rowText(19), " View next record too?  (Y/N)") << where;
    terminal.send("n");
    EXPECT_EQ(terminal.waitForExit(), 0) << where;
    EXPECT_EQ(slurp(dir_ / "out.txt"),
              "\xda\xb3\x01\xb0\xdb"
              "abc\r\n")
        << where;
    const std::string lines = terminal.outputLines();
    if (c.note.empty()) {
      EXPECT_EQ(lines.find("varnok: "), std::string::npos) << where << ":\n" << lines;
      continue;
    }
    EXPECT_EQ(occurrences(lines, c.note), 1) << where << ":\n" << lines;
    // Once the terminal is left: after the end of the alternate screen.
    const std::size_t restored = lines.rfind("\033[?1049l");
    ASSERT_NE(restored, std::string::npos) << where;
    EXPECT_GT(lines.find(c.note), restored) << where << ":\n" << lines;
  }
}

// LINES and COLUMNS in the environment change nothing: the size is the
// terminal's, whether it is large enough or not, and so is the size a resize
// brings.
TEST_F(LocaleTerminalTest, TheSizeIsTheTerminalsWhateverLinesAndColumnsSay) {
  const std::string kNotice = "VARNOK needs a terminal of at least 80 x 24; this one is 70 x 20.";
  const std::string kWayOut = "Make it larger to go on, or press Ctrl+C to end VARNOK.";
  const struct {
    int rows, columns;
    std::vector<std::string> environment;
    std::string firstRow;
  } cases[] = {
      {25, 80, {"LINES=20", "COLUMNS=70"}, "VARNOK  Ver. " VARNOK_VERSION},
      {24, 80, {"LINES=30", "COLUMNS=100"}, "VARNOK  Ver. " VARNOK_VERSION},
      {20, 70, {"LINES=25", "COLUMNS=80"}, kNotice},
      // Nothing in the environment, and still not terminfo's 80 x 24.
      {20, 70, {"LINES", "COLUMNS"}, kNotice},
  };
  for (const auto& c : cases) {
    const std::string where = std::to_string(c.columns) + " x " + std::to_string(c.rows) +
                              " with " + c.environment.front();
    PtyTerminal terminal(binary(), "xterm-256color", dir_, c.rows, c.columns, c.environment);
    ASSERT_TRUE(terminal.settle());
    EXPECT_EQ(terminal.rowText(1), c.firstRow) << where;
    if (c.columns < 80) {
      EXPECT_EQ(terminal.rowText(2), kWayOut) << where;
      terminal.resize(25, 80);
      ASSERT_TRUE(terminal.settle());
      EXPECT_EQ(terminal.rowText(1), "VARNOK  Ver. " VARNOK_VERSION) << where << ", resized";
    } else {
      EXPECT_EQ(terminal.rowText(5), "INPUT FILE NAME             :") << where;
      terminal.resize(20, 70);
      ASSERT_TRUE(terminal.settle());
      EXPECT_EQ(terminal.rowText(1), kNotice) << where << ", resized";
      EXPECT_EQ(terminal.rowText(2), kWayOut) << where << ", resized";
      terminal.resize(c.rows, c.columns);
      ASSERT_TRUE(terminal.settle());
      EXPECT_EQ(terminal.rowText(5), "INPUT FILE NAME             :") << where << ", back";
    }
    type(terminal, "\x03");
    terminal.send("x");
    EXPECT_EQ(terminal.waitForExit(), 0) << where;
    EXPECT_EQ(terminal.modes(), terminal.modesAtStart()) << where;
  }
}

}  // namespace
