// The real program in a real terminal: a whole run typed as a user types it.
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include "support/answers.hpp"
#include "support/headless_run.hpp"
#include "support/process_state.hpp"
#include "support/program.hpp"
#include "support/pty_terminal.hpp"
#include "support/temporary_folder.hpp"
#include "support/text_files.hpp"

namespace {

namespace fs = std::filesystem;
using varnok::testing::PtyTerminal;

using varnok::testing::answers;
using varnok::testing::sitsWaiting;
using varnok::testing::slurp;
using varnok::testing::Stream;
using varnok::testing::waitUntil;

std::string binary() {
  return varnok::testing::varnokBinary();
}

class VarnokTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_ / "in.txt", std::ios::binary) << "abcdefghij\r\n12345\r\nxyz0123456789\r\n";
  }

  // Types text and waits for the screen to settle.
  void type(PtyTerminal& terminal, const std::string& text) {
    terminal.send(text);
    ASSERT_TRUE(terminal.settle());
  }
  void key(PtyTerminal& terminal, int vtermKey, int modifiers = 0) {
    terminal.sendKey(vtermKey, modifiers);
    ASSERT_TRUE(terminal.settle());
  }

  varnok::testing::TemporaryFolder folder_{"pty"};
  const fs::path& dir_ = folder_.path();
};

// The cursor stays visible in both modes whatever the terminal; where the
// terminal can set its shape, overwrite shows an underline and insert a block,
// and the terminal's own shape comes back at the end.
TEST_F(VarnokTerminalTest, TheCursorStaysVisibleAndShowsTheMode) {
  constexpr int kBlock = 1, kUnderline = 2;
  const struct {
    const char* term;
    bool shapes;
  } cases[] = {{"tmux-256color", true},
               {"xterm-256color", true},
               {"screen-256color", false},
               {"vt100", false}};
  for (const auto& c : cases) {
    PtyTerminal terminal(binary(), c.term, dir_);
    ASSERT_TRUE(terminal.settle());
    type(terminal, "ab");
    EXPECT_TRUE(terminal.cursorVisible()) << c.term << ", overwrite";
    if (c.shapes) {
      EXPECT_EQ(terminal.cursorShape(), kUnderline) << c.term;
    }
    key(terminal, VTERM_KEY_INS);
    EXPECT_TRUE(terminal.cursorVisible()) << c.term << ", insert";
    if (c.shapes) {
      EXPECT_EQ(terminal.cursorShape(), kBlock) << c.term;
    }
    key(terminal, VTERM_KEY_INS);
    EXPECT_TRUE(terminal.cursorVisible()) << c.term << ", overwrite again";
    if (c.shapes) {
      EXPECT_EQ(terminal.cursorShape(), kUnderline) << c.term;
    }
    type(terminal, "\x03");  // *Break*, then "Hit any key"
    terminal.send("x");
    EXPECT_EQ(terminal.waitForExit(), 0) << c.term;
    EXPECT_TRUE(terminal.cursorVisible()) << c.term << ", after the end";
    if (c.shapes) {
      EXPECT_EQ(terminal.cursorShape(), kBlock) << c.term << ": not reset";
    }
  }
}

// A terminal that cannot show the screen is refused with one line, and left
// as it was: no alternate screen, no raw mode.
TEST_F(VarnokTerminalTest, ATerminalThatCannotShowTheScreenIsRefused) {
  const struct {
    const char* term;
    const char* line;
  } cases[] = {
      {"dumb", "varnok: the terminal type 'dumb' cannot place the cursor; set TERM"},
      {"no-such-terminal", "varnok: the terminal type 'no-such-terminal' is not known here"},
      {"", "varnok: TERM is not set; set TERM to your terminal's type"},
      // A TERM that would talk to the terminal is shown escaped.
      {"x\x1B]0;PWNED\ax", "varnok: the terminal type $'x\\033]0;PWNED\\ax' is not known here"},
  };
  for (const auto& c : cases) {
    PtyTerminal terminal(binary(), c.term, dir_);
    EXPECT_EQ(terminal.waitForExit(), 1) << c.term;
    EXPECT_NE(terminal.output().find(c.line), std::string::npos) << c.term << terminal.output();
    EXPECT_EQ(terminal.output().find("\033["), std::string::npos)
        << c.term << ": the terminal was touched";
    EXPECT_EQ(terminal.output().find("\033]"), std::string::npos) << c.term;
  }
}

// The terminal the screen is drawn on is no output: the records' bytes would
// reach it raw (SCRN: is the way to see them).
TEST_F(VarnokTerminalTest, TheTerminalOfTheScreenIsRefusedAsTheOutput) {
  PtyTerminal terminal(binary(), "xterm-256color", dir_);
  ASSERT_TRUE(terminal.settle());
  const std::string own =
      fs::read_symlink("/proc/" + std::to_string(terminal.pid()) + "/fd/0").string();
  ASSERT_EQ(own.rfind("/dev/pts/", 0), 0u) << own;
  terminal.send("in.txt\r");
  ASSERT_TRUE(terminal.settle());
  for (const std::string& name : {std::string("/dev/tty"), own}) {
    terminal.send(name + "\r");
    ASSERT_TRUE(terminal.settle());
    EXPECT_EQ(terminal.rowText(6), "OUTPUT FILE NAME            :") << name << " was taken";
  }
  terminal.send("out.txt\r3\r5\rn\r\r");
  EXPECT_EQ(terminal.waitForExit(), 0);
  EXPECT_EQ(slurp(dir_ / "out.txt"), "abfghij\r\n12\r\nxy23456789\r\n");
}

// Ctrl+C typed while the copy is under way stops it: whole records written,
// the counters saying how far it got, " *Break*" where the summary would
// stand, and the status of an interrupted filter. The input is a FIFO that
// has given its records and stays open, so that the copy is surely still
// under way, however fast, when the key comes.
TEST_F(VarnokTerminalTest, CtrlCDuringTheCopyIsABreak) {
  constexpr int kRecords = 200000;
  std::string records;
  for (int i = 0; i < kRecords; ++i) records += "record " + std::to_string(i % 1000) + "\r\n";
  ASSERT_EQ(::mkfifo((dir_ / "big.fifo").c_str(), 0600), 0);
  std::promise<void> done;
  std::thread writer([&, finished = done.get_future()] {
    const int fd = ::open((dir_ / "big.fifo").c_str(), O_WRONLY);
    if (fd < 0) return;
    for (std::size_t at = 0; at < records.size();) {
      const ssize_t wrote = ::write(fd, records.data() + at, records.size() - at);
      if (wrote <= 0) break;
      at += static_cast<std::size_t>(wrote);
    }
    finished.wait();
    ::close(fd);
  });
  const auto oldPipeAction = std::signal(SIGPIPE, SIG_IGN);  // should the program leave early
  PtyTerminal terminal(binary(), "xterm-256color", dir_);
  ASSERT_TRUE(terminal.settle());
  terminal.send("big.fifo\rout.txt\r1\r3\rn\r\r");
  // Every record read and written, and the copy waiting for more.
  ASSERT_TRUE(waitUntil([&] {
    terminal.settle(std::chrono::milliseconds(0));
    return terminal.exited() || terminal.rowText(6).find("200,000") != std::string::npos;
  })) << terminal.rowText(6);
  terminal.send("\x03");
  const auto status = terminal.waitForExit();
  done.set_value();
  writer.join();
  std::signal(SIGPIPE, oldPipeAction);
  ASSERT_EQ(status, 130) << terminal.rowText(18);
  EXPECT_EQ(terminal.rowText(18), " *Break*");
  std::string expected;
  for (int i = 0; i < kRecords; ++i) expected += "ord " + std::to_string(i % 1000) + "\r\n";
  EXPECT_EQ(slurp(dir_ / "out.txt"), expected);
  EXPECT_NE(terminal.rowText(6).find(" 200,000"), std::string::npos) << terminal.rowText(6);
}

// Typed in a terminal with standard output redirected: the dialogue runs on
// the terminal, and the log gets the final screen as headless mode prints it.
TEST_F(VarnokTerminalTest, ARedirectedOutputGetsTheFinalScreen) {
  const fs::path script = dir_ / "redirected.sh";
  std::ofstream(script) << "#!/bin/sh\nexec '" << binary() << "' > log\n";
  fs::permissions(script, fs::perms::owner_all);
  PtyTerminal terminal(script.string(), "xterm-256color", dir_);
  ASSERT_TRUE(terminal.settle());
  EXPECT_EQ(terminal.rowText(1), "VARNOK  Ver. " VARNOK_VERSION);
  type(terminal, "in.txt\rout.txt\r3\r5\rn\r");
  terminal.send("\r");
  EXPECT_EQ(terminal.waitForExit(), 0);
  EXPECT_EQ(slurp(dir_ / "out.txt"), "abfghij\r\n12\r\nxy23456789\r\n");
  const varnok::testing::HeadlessRun headless =
      varnok::testing::runHeadless(dir_, answers({.begin = 3, .end = 5}));
  EXPECT_EQ(slurp(dir_ / "log"), headless.screen);
}

// Keys the terminfo entry does not know leave the answer alone: neither the
// Esc that starts them erases it nor the rest is typed into it, and Alt+Enter
// does not end it. A lone Esc still erases it.
TEST_F(VarnokTerminalTest, UnknownKeySequencesLeaveTheAnswerAlone) {
  PtyTerminal terminal(binary(), "xterm-256color", dir_);
  ASSERT_TRUE(terminal.settle());
  type(terminal, "in");
  type(terminal, "\033[1~");  // Home from tmux, unknown to xterm-256color
  type(terminal, "\033\r");   // Alt+Enter
  type(terminal, ".txt");
  EXPECT_EQ(terminal.rowText(5), "INPUT FILE NAME             : in.txt");
  type(terminal, "\033");
  EXPECT_EQ(terminal.rowText(5), "INPUT FILE NAME             :");
  type(terminal, "in.txt\r");
  EXPECT_EQ(terminal.rowText(6), "OUTPUT FILE NAME            :");
  terminal.send("\x03");
  ASSERT_TRUE(terminal.settle());
  terminal.send("x");
  EXPECT_EQ(terminal.waitForExit(), 0);
}

// A terminal that goes away without a hangup signal (it is not the program's
// controlling terminal): reading keys ends, and the program ends as when a
// script's keys run out, instead of spinning for ever.
TEST_F(VarnokTerminalTest, ATerminalThatGoesAwayEndsTheProgram) {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  varnok::testing::Program program(
      {.folder = dir_,
       .environment = {"TERM=xterm-256color", "ASAN_OPTIONS=detect_leaks=0"},
       .input = Stream::descriptor(slave),
       .output = Stream::descriptor(slave),
       .errors = Stream::descriptor(slave)});
  ::close(slave);
  // Let it draw its first question (a read of our side, failing for want of
  // more, has taken in all it wrote), then take the terminal away.
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  const auto drained = [master] {
    char screen[4096];
    bool any = false;
    while (::read(master, screen, sizeof screen) > 0) any = true;
    return !any;
  };
  ASSERT_TRUE(waitUntil([&] { return sitsWaiting(program.pid(), true, drained); }));
  ::close(master);
  EXPECT_EQ(program.wait(std::chrono::seconds(5)), 1)
      << "five seconds after its terminal went away";
}

// FIFOs whose other end is missing: waiting for it keeps the keyboard alive,
// and Ctrl+C ends the program as a Ctrl+C typed during the copy does.
TEST_F(VarnokTerminalTest, CtrlCEndsAWaitForTheOtherEndOfAFifo) {
  ASSERT_EQ(::mkfifo((dir_ / "in.fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir_ / "out.fifo").c_str(), 0600), 0);
  // Waiting for a reader of the output is part of the dialogue (an answer's
  // Ctrl+C: 0); waiting for a writer of the input, part of the copy (130).
  for (const auto& [answers, status] :
       {std::pair{"in.txt\rout.fifo\r", 0}, std::pair{"in.fifo\rout.txt\r1\r2\rn\r\r", 130}}) {
    PtyTerminal terminal(binary(), "xterm-256color", dir_);
    ASSERT_TRUE(terminal.settle());
    terminal.send(answers);
    // Waiting for the other end: asleep in a poll, which nothing before does.
    ASSERT_TRUE(waitUntil([&] { return sitsWaiting(terminal.pid(), false, [] { return true; }); }))
        << answers;
    terminal.send("\x03");
    EXPECT_EQ(terminal.waitForExit(std::chrono::seconds(10)), status) << answers;
  }
}

TEST_F(VarnokTerminalTest, RunWithNamedKeysGivesTheOutputAndTheSameScreenAsHeadless) {
  PtyTerminal terminal(binary(), "xterm-256color", dir_);
  ASSERT_TRUE(terminal.settle());
  EXPECT_EQ(terminal.rowText(1), "VARNOK  Ver. " VARNOK_VERSION);
  EXPECT_EQ(terminal.cell(1, 1).foreground, 15);
  // "xin.txt": Home, Del takes the x away.
  type(terminal, "xin.txt");
  key(terminal, VTERM_KEY_HOME);
  key(terminal, VTERM_KEY_DEL);
  type(terminal, "\r");
  // "out.txt" typed as "ou.txt": Ctrl+Left to the start of "txt", Left, Ins, "t".
  type(terminal, "ou.txt");
  key(terminal, VTERM_KEY_LEFT, VTERM_MOD_CTRL);
  key(terminal, VTERM_KEY_LEFT);
  key(terminal, VTERM_KEY_INS);
  type(terminal, "t\r3\r5\rn\r");
  EXPECT_EQ(terminal.rowText(11), "Enter  (Q)uit,  (R)estart,  <CR> to proceed  : ?");
  terminal.send("\r");
  EXPECT_EQ(terminal.waitForExit(), 0);
  EXPECT_EQ(slurp(dir_ / "out.txt"), "abfghij\r\n12\r\nxy23456789\r\n");

  const varnok::testing::HeadlessRun outcome =
      varnok::testing::runHeadless(dir_, answers({.begin = 3, .end = 5}));
  ASSERT_EQ(outcome.status, 0);
  std::string headless = outcome.screen;
  while (headless.size() >= 2 && headless.substr(headless.size() - 2) == "\n\n")
    headless.pop_back();
  EXPECT_NE(terminal.outputLines().find(headless), std::string::npos)
      << "the picture left in the shell is the headless screen:\n"
      << headless;
}

TEST_F(VarnokTerminalTest, ABadColumnSoundsTheBell) {
  PtyTerminal terminal(binary(), "xterm-256color", dir_);
  ASSERT_TRUE(terminal.settle());
  type(terminal, "in.txt\rout.txt\r");
  const std::size_t before = terminal.output().size();
  type(terminal, "0\r");
  EXPECT_EQ(terminal.rowText(9), " Must be 1 - 255 !");
  EXPECT_NE(terminal.output().find('\a', before), std::string::npos);
}

TEST_F(VarnokTerminalTest, QuitAndRestartAtTheGoAheadQuestion) {
  PtyTerminal terminal(binary(), "xterm", dir_);
  ASSERT_TRUE(terminal.settle());
  type(terminal, "in.txt\rfirst.txt\r1\r2\ry\rr\r");
  EXPECT_EQ(terminal.rowText(5), "INPUT FILE NAME             :");
  type(terminal, "in.txt\rsecond.txt\r1\r1\rn\rq\r");
  EXPECT_EQ(terminal.waitForExit(), 0);
  EXPECT_EQ(slurp(dir_ / "first.txt"), "");
  EXPECT_EQ(slurp(dir_ / "second.txt"), "");
}

TEST_F(VarnokTerminalTest, CtrlCAtAnEntryWritesBreakAndWaitsForAKey) {
  PtyTerminal terminal(binary(), "xterm-256color", dir_);
  ASSERT_TRUE(terminal.settle());
  type(terminal, "in\x03");
  EXPECT_EQ(terminal.rowText(5), "INPUT FILE NAME             : in*Break*");
  EXPECT_EQ(terminal.rowText(6), "Hit any key to return to system");
  EXPECT_FALSE(terminal.exited());
  terminal.send("x");
  EXPECT_EQ(terminal.waitForExit(), 0);
}

// Row 25 holds only the function-key label line, so a terminal of 80 x 24, as
// most emulators open, runs the whole dialogue: rows 1-24 as on 80 x 25,
// scrolling included, and no label line even after a Ctrl+T has shown it.
// The record with line feeds scrolls the screen in the viewer.
TEST_F(VarnokTerminalTest, An80By24TerminalRunsTheDialogueWithoutTheLabelLine) {
  std::ofstream(dir_ / "scroll.txt", std::ios::binary)
      << "top\n1\n2\n3\n4\n5\n6\n7\n8\nend\r\nabcdef\r\n";
  const std::string keys = "scroll.txt\x14\rout.txt\r1\r2\ry\r\r";
  // Headless, the keys end at the viewer's question: its screen as it stands.
  const varnok::testing::HeadlessRun headless = varnok::testing::runHeadless(dir_, keys);
  ASSERT_EQ(headless.status, 1);
  std::vector<std::string> rows;
  std::istringstream lines(headless.screen);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 25u);
  ASSERT_NE(rows[0], "VARNOK  Ver. " VARNOK_VERSION) << "the viewer did not scroll the screen";
  ASSERT_EQ(rows[24].rfind("1       2       3", 0), 0u) << rows[24];

  PtyTerminal terminal(binary(), "xterm-256color", dir_, 24, 80);
  ASSERT_TRUE(terminal.settle());
  type(terminal, keys);
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(terminal.rowText(row), rows[static_cast<std::size_t>(row - 1)]) << "row " << row;
    EXPECT_NE(terminal.rowText(row), rows[24]) << "the label line drawn on row " << row;
  }
  type(terminal, "n");
  EXPECT_EQ(terminal.waitForExit(), 0);
  EXPECT_EQ(slurp(dir_ / "out.txt"), "p\n1\n2\n3\n4\n5\n6\n7\n8\nend\r\ncdef\r\n");
}

// Ctrl+T keeps its state while the terminal has no row 25: the line shows,
// or stays hidden, once the terminal grows to 25 rows, and goes again as it
// shrinks. Every resize between the two redraws the whole picture.
TEST_F(VarnokTerminalTest, CtrlTOn80By24ShowsTheLabelLineOnceThereIsARow25) {
  const std::string labels =
      "1       2       3       4       5       6       7       8       9       10";
  const struct {
    const char* keys;  // typed at 80 x 24, in the first answer
    bool shown;
  } cases[] = {{"\x14", true}, {"\x14\x14", false}, {"in\x14.txt", true}};
  for (const auto& c : cases) {
    PtyTerminal terminal(binary(), "xterm-256color", dir_, 24, 80);
    ASSERT_TRUE(terminal.settle());
    type(terminal, c.keys);
    const std::string inputRow = terminal.rowText(5);
    terminal.resize(25, 80);
    ASSERT_TRUE(terminal.settle());
    EXPECT_EQ(terminal.rowText(25), c.shown ? labels : "") << c.keys;
    EXPECT_EQ(terminal.rowText(1), "VARNOK  Ver. " VARNOK_VERSION) << c.keys;
    EXPECT_EQ(terminal.rowText(5), inputRow) << c.keys;
    terminal.resize(24, 80);
    ASSERT_TRUE(terminal.settle());
    EXPECT_EQ(terminal.rowText(24), "") << c.keys;
    EXPECT_EQ(terminal.rowText(5), inputRow) << c.keys;
    // Pressed again without a row 25, and seen once the row is back.
    type(terminal, "\x14");
    terminal.resize(25, 80);
    ASSERT_TRUE(terminal.settle());
    EXPECT_EQ(terminal.rowText(25), c.shown ? "" : labels) << c.keys;
    type(terminal, "\x03");
    terminal.send("x");
    EXPECT_EQ(terminal.waitForExit(), 0) << c.keys;
  }
}

// The final screen stands in the shell once, at the top as it stood and
// without the key labels, whether the terminal has an alternate screen
// (xterm) or keeps what the program drew (linux, vt100): not printed a second
// time under the drawn one, nor with the label line left behind.
TEST_F(VarnokTerminalTest, TheFinalScreenStandsOnceWithoutTheLabels) {
  for (const char* term : {"xterm-256color", "screen", "linux", "vt100"}) {
    PtyTerminal terminal(binary(), term, dir_);
    ASSERT_TRUE(terminal.settle()) << term;
    type(terminal, "\x14in.txt\rout.txt\r3\r5\rn\r\r");
    if (!terminal.exited()) terminal.send("x");  // "Hit any key"
    EXPECT_EQ(terminal.waitForExit(), 0) << term;
    EXPECT_EQ(terminal.rowText(1), "VARNOK  Ver. " VARNOK_VERSION) << term;
    EXPECT_EQ(terminal.rowText(5).substr(0, 36), "INPUT FILE NAME             : in.txt") << term;
    EXPECT_EQ(terminal.rowText(25), "") << term << ": the key labels stayed";
  }
}

// Below 80 x 24 a notice names the size needed and the size now, and Ctrl+C
// ends the program at once with the terminal restored, wherever it waited:
// no question can be seen, nor a "Hit any key" after it. The status is that
// of a Ctrl+C there: 0 before the copy, 130 once the copy has begun.
TEST_F(VarnokTerminalTest, BelowTheSizeNeededANoticeAndCtrlCEndsAtOnce) {
  const char* kWayOut = "Make it larger to go on, or press Ctrl+C to end VARNOK.";
  const struct {
    const char* where;
    std::string keys;  // typed at 80 x 25
    int rows, columns;
    std::vector<std::string> notice;
    int status;
  } cases[] = {
      {"at an answer",
       "in.txt\rou",
       23,
       80,
       {"VARNOK needs a terminal of at least 80 x 24; this one is 80 x 23.", kWayOut},
       0},
      {"at an answer, too narrow",
       "in.txt\r",
       30,
       79,
       {"VARNOK needs a terminal of at least 80 x 24; this one is 79 x 30.", kWayOut},
       0},
      {"at the viewer's question",
       answers({.begin = 3, .end = 5, .view = true}),
       20,
       60,
       {"VARNOK needs a terminal of at least 80 x 24; this one is", "60 x 20.", kWayOut},
       130},
      {"at \"Hit any key\" after a Ctrl+C",
       "in\x03",
       12,
       40,
       {"VARNOK needs a terminal of at least", "80 x 24; this one is 40 x 12.",
        "Make it larger to go on, or press Ctrl+C", "to end VARNOK."},
       0},
  };
  for (const auto& c : cases) {
    PtyTerminal terminal(binary(), "xterm-256color", dir_);
    ASSERT_TRUE(terminal.settle());
    type(terminal, c.keys);
    terminal.resize(c.rows, c.columns);
    ASSERT_TRUE(terminal.settle());
    for (std::size_t row = 0; row < c.notice.size(); ++row) {
      EXPECT_EQ(terminal.rowText(static_cast<int>(row) + 1), c.notice[row]) << c.where;
    }
    EXPECT_EQ(terminal.rowText(static_cast<int>(c.notice.size()) + 1), "") << c.where;
    // Keys typed blind wait; a Ctrl+C after them ends the program.
    terminal.send("y\r\x03");
    EXPECT_EQ(terminal.waitForExit(std::chrono::seconds(5)), c.status) << c.where;
    EXPECT_EQ(terminal.modes(), terminal.modesAtStart()) << c.where;
    EXPECT_NE(terminal.outputLines().find("INPUT FILE NAME             : in"), std::string::npos)
        << c.where << ": the picture is left in the shell";
  }
  EXPECT_FALSE(fs::exists(dir_ / "ouy")) << "a key typed blind was taken";
}

}  // namespace
