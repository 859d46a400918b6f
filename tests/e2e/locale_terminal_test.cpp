// The full-screen program under the environments users have: it takes only the
// character type from the locale.
#include <gtest/gtest.h>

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

std::string binary() {
  return varnok::testing::varnokBinary();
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

}  // namespace
