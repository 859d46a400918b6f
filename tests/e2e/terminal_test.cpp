// The full-screen front end in a real terminal emulator: colours, glyphs, keys,
// resizing, and the terminal given back as it was on every way out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/process_state.hpp"
#include "support/programs.hpp"
#include "support/pty_terminal.hpp"
#include "support/temporary_folder.hpp"
#include "support/terminfo_keys.hpp"
#include "support/text_files.hpp"

namespace {

namespace fs = std::filesystem;
using varnok::testing::PtyTerminal;

using varnok::testing::endedBySignal;
using varnok::testing::Exit;
using varnok::testing::exitedWith;
using varnok::testing::slurp;

std::string keyEcho() {
  return varnok::testing::programPath("KEY_ECHO", "key_echo");
}

using varnok::testing::terminfoKey;

using TempDir = varnok::testing::TemporaryFolder;

struct ColourExpectation {
  int foreground = -1, background = -1;  // -1: not looked at
  bool bold = false, reverse = false;
};

void expectCell(const PtyTerminal& terminal, int column, ColourExpectation want,
                const std::string& term) {
  const auto cell = terminal.cell(1, column);
  EXPECT_EQ(cell.text, "a") << term << " column " << column;
  if (want.foreground >= 0) {
    EXPECT_EQ(cell.foreground, want.foreground) << term << " column " << column;
  }
  if (want.background >= 0) {
    EXPECT_EQ(cell.background, want.background) << term << " column " << column;
  }
  EXPECT_EQ(cell.bold, want.bold) << term << " column " << column;
  EXPECT_EQ(cell.reverse, want.reverse) << term << " column " << column;
}

// key_echo writes "ab" in five colour pairs, at columns 1, 5, 9, 13 and 17:
// 15 on 0, 7 on 0, 0 on 7, 10 on 0 and 0 on 2.
struct ColourCase {
  const char* term;
  ColourExpectation cells[5];
  friend void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.term; }
};

class ColourPairsTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourPairsTest, ShowAsTheTerminalCan) {
  const ColourCase& c = GetParam();
  TempDir dir;
  PtyTerminal terminal(keyEcho(), c.term, dir.path());
  ASSERT_TRUE(terminal.settle());
  for (int i = 0; i < 5; ++i) expectCell(terminal, 1 + 4 * i, c.cells[i], c.term);
}

INSTANTIATE_TEST_SUITE_P(
    FrontEnd, ColourPairsTest,
    ::testing::Values(
        // 256 colours: the PC colours as they are.
        ColourCase{"xterm-256color",
                   {{.foreground = 15, .background = 0},
                    {.foreground = 7, .background = 0},
                    {.foreground = 0, .background = 7},
                    {.foreground = 10, .background = 0},
                    {.foreground = 0, .background = 2}}},
        // 8 colours: bright is bold.
        ColourCase{"xterm",
                   {{.foreground = 7, .background = 0, .bold = true},
                    {.foreground = 7, .background = 0},
                    {.foreground = 0, .background = 7},
                    {.foreground = 2, .background = 0, .bold = true},
                    {.foreground = 0, .background = 2}}},
        // No colours: highlights in reverse video, 15 bold.
        ColourCase{"vt100", {{.bold = true}, {}, {.reverse = true}, {}, {.reverse = true}}}),
    [](const auto& testCase) {
      std::string name = testCase.param.term;
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

TEST(FrontEnd, GlyphsOfCodePage437) {
  TempDir dir;
  PtyTerminal terminal(keyEcho(), "xterm-256color", dir.path());
  ASSERT_TRUE(terminal.settle());
  EXPECT_EQ(terminal.rowText(2), "☺♪░█");
}

// Without a UTF-8 locale the terminal is taken for one that shows ASCII: a
// glyph outside it is one '?', so the columns still line up.
TEST(FrontEnd, GlyphsInAnAsciiLocale) {
  TempDir dir;
  PtyTerminal terminal(keyEcho(), "xterm-256color", dir.path(), 25, 80, {"LANG=C"});
  ASSERT_TRUE(terminal.settle());
  EXPECT_EQ(terminal.rowText(2), "????");
  EXPECT_EQ(terminal.rowText(1).substr(0, 6), "ab  ab");
}

class KeysTest : public ::testing::TestWithParam<std::string> {};

TEST_P(KeysTest, NamedKeysArriveAsTheirKeys) {
  const std::string term = GetParam();
  TempDir dir;
  PtyTerminal terminal(keyEcho(), term, dir.path());
  ASSERT_TRUE(terminal.settle());
  const std::pair<std::string, std::string> keys[] = {
      {terminfoKey(term, "kLFT5", "\033[1;5D"), "ctrlLeft"},
      {terminfoKey(term, "kEND5", "\033[1;5F"), "ctrlEnd"},
      {terminfoKey(term, "khome", "\033[H"), "home"},
      {terminfoKey(term, "kend", "\033[F"), "end"},
      {terminfoKey(term, "kich1", "\033[2~"), "insert"},
      {terminfoKey(term, "kdch1", "\033[3~"), "del"},
      {terminfoKey(term, "kf1", "\033OP"), "F1"},
      {terminfoKey(term, "kcbt", "\033[Z"), "shiftTab"},
      {terminfoKey(term, "kcub1", "\033[D"), "left"},
      {"\033x", "alt x"},
      // Sequences the entry does not know (Home as tmux sends it under
      // TERM=xterm-256color, an SS3 F1 under TERM=linux): one key, no meaning.
      {"\033[1~", terminfoKey(term, "khome", "") == "\033[1~" ? "home" : "other"},
      {"\033[99;9~", "other"},
      {"\033OP", terminfoKey(term, "kf1", "\033OP") == "\033OP" ? "F1" : "other"},
      {"\033\r", "other"},  // Alt+Enter
      {"\033", "char 27"},
      {"\x03", "char 3"},
      {"\x7f", "char 8"},
      {"\r", "char 13"},
  };
  for (const auto& [sequence, name] : keys) {
    terminal.send(sequence);
    ASSERT_TRUE(terminal.settle());
    EXPECT_EQ(terminal.rowText(4), name) << term;
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeysTest,
                         ::testing::Values("xterm-256color", "xterm", "tmux-256color",
                                           "screen-256color", "linux"),
                         [](const auto& testCase) {
                           std::string name = testCase.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

TEST(FrontEnd, KeysFromTheTerminalEmulatorItself) {
  TempDir dir;
  PtyTerminal terminal(keyEcho(), "xterm-256color", dir.path());
  ASSERT_TRUE(terminal.settle());
  const std::tuple<int, int, std::string> keys[] = {
      {VTERM_KEY_LEFT, VTERM_MOD_CTRL, "ctrlLeft"},
      {VTERM_KEY_HOME, 0, "home"},
      {VTERM_KEY_END, VTERM_MOD_CTRL, "ctrlEnd"},
      {VTERM_KEY_INS, 0, "insert"},
      {VTERM_KEY_DEL, 0, "del"},
      {VTERM_KEY_FUNCTION(1), 0, "F1"},
      {VTERM_KEY_TAB, VTERM_MOD_SHIFT, "shiftTab"},
      {VTERM_KEY_ESCAPE, 0, "char 27"},
      {VTERM_KEY_UP, VTERM_MOD_CTRL, "ctrlUp"},
      {VTERM_KEY_FUNCTION(5), VTERM_MOD_SHIFT, "modified F5"},
  };
  for (const auto& [key, modifiers, name] : keys) {
    terminal.sendKey(key, modifiers);
    ASSERT_TRUE(terminal.settle());
    EXPECT_EQ(terminal.rowText(4), name);
  }
  terminal.sendCharacter('x', VTERM_MOD_ALT);
  ASSERT_TRUE(terminal.settle());
  EXPECT_EQ(terminal.rowText(4), "alt x");
  terminal.sendCharacter('c', VTERM_MOD_CTRL);
  ASSERT_TRUE(terminal.settle());
  EXPECT_EQ(terminal.rowText(4), "char 3");
}

TEST(FrontEnd, ResizeRedrawsAndASmallTerminalGetsANotice) {
  TempDir dir;
  PtyTerminal terminal(keyEcho(), "xterm-256color", dir.path());
  ASSERT_TRUE(terminal.settle());
  terminal.resize(20, 60);
  ASSERT_TRUE(terminal.settle());
  EXPECT_EQ(terminal.rowText(1), "VARNOK needs a terminal of at least 80 x 24; this one is");
  EXPECT_EQ(terminal.rowText(2), "60 x 20.");
  terminal.resize(30, 100);
  ASSERT_TRUE(terminal.settle());
  EXPECT_EQ(terminal.rowText(2), "☺♪░█");
  EXPECT_EQ(terminal.cell(1, 1).foreground, 15);
}

// The terminal's modes come back on every way out, and the last picture is
// left after them.
class RestoreTest : public ::testing::TestWithParam<int> {};

TEST_P(RestoreTest, TerminalModesAreRestoredAndThePictureIsLeft) {
  const int signalNumber = GetParam();
  TempDir dir;
  PtyTerminal terminal(keyEcho(), "xterm-256color", dir.path());
  ASSERT_TRUE(terminal.settle());
  if (signalNumber == 0) {
    terminal.send("q");
  } else {
    terminal.signal(signalNumber);
  }
  // A crash ends it by the signal, raised again once the terminal is restored.
  const Exit expected = signalNumber == 0         ? exitedWith(0)
                        : signalNumber == SIGSEGV ? endedBySignal(SIGSEGV)
                                                  : exitedWith(128 + signalNumber);
  EXPECT_EQ(terminal.waitForExit(), expected);
  EXPECT_EQ(terminal.modes(), terminal.modesAtStart());
  if (signalNumber == SIGSEGV) return;  // a crash restores the terminal but leaves no picture
  EXPECT_NE(terminal.outputLines().find("\xe2\x98\xba\xe2\x99\xaa\xe2\x96\x91\xe2\x96\x88\n"),
            std::string::npos)
      << "the final picture is printed after the terminal is given back";
}

INSTANTIATE_TEST_SUITE_P(WaysOut, RestoreTest,
                         ::testing::Values(0, SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV),
                         [](const auto& testCase) {
                           return "Signal" + std::to_string(testCase.param);
                         });

// The program itself, stopped by a signal while its record loop waits on a
// fifo: the terminal modes come back, the output holds the records read.
class LoopSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(LoopSignalTest, TerminalRestoredAndRecordsWritten) {
  const int signalNumber = GetParam();
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir.path() / "in.fifo").c_str(), 0600), 0);
  PtyTerminal terminal(varnok::testing::varnokBinary(), "xterm-256color", dir.path());
  ASSERT_TRUE(terminal.settle());
  terminal.send("in.fifo\rout.txt\r1\r1\rn\r\r");
  const int feed = ::open((dir.path() / "in.fifo").c_str(), O_WRONLY);
  ASSERT_GE(feed, 0);
  const std::string records = "one\r\ntwo\r\n";
  ASSERT_EQ(::write(feed, records.data(), records.size()), static_cast<ssize_t>(records.size()));
  // Once the program has taken both records, they are written whenever the
  // signal comes: it is noticed only before the next read.
  ASSERT_TRUE(varnok::testing::waitUntilWaiting(terminal.pid(), false, feed));
  terminal.signal(signalNumber);
  EXPECT_EQ(terminal.waitForExit(), 128 + signalNumber);
  ::close(feed);
  EXPECT_EQ(terminal.modes(), terminal.modesAtStart());
  EXPECT_EQ(slurp(dir.path() / "out.txt"), "ne\r\nwo\r\n");
  EXPECT_NE(terminal.outputLines().find("INPUT FILE NAME             : in.fifo"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, LoopSignalTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& testCase) {
                           return "Signal" + std::to_string(testCase.param);
                         });

}  // namespace
