// Job control in the full-screen dialogue, as a user meets it: the program
// started from an interactive shell with job control, stopped by Ctrl+Z or a
// signal, and brought back with fg. The shell runs without line editing, so
// that it leaves the terminal in plain cooked mode while it has it. Also: keys
// typed while the terminal is too small, and byte 26 in headless mode.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "support/headless_run.hpp"
#include "support/programs.hpp"
#include "support/pty_terminal.hpp"
#include "support/temporary_folder.hpp"
#include "support/text_files.hpp"
#include "support/waiting.hpp"

namespace {

namespace fs = std::filesystem;
using varnok::testing::PtyTerminal;
using varnok::testing::slurp;

constexpr const char* kTitle = "VARNOK  Ver. " VARNOK_VERSION;

std::string binary() {
  return varnok::testing::programPath("VARNOK_BINARY", "varnok");
}

// The state letter of /proc/PID/stat ('T' stopped, 'S' sleeping, ...); 0 when
// the process is gone.
char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

// A child of `parent`, or -1.
pid_t childOf(pid_t parent) {
  DIR* proc = ::opendir("/proc");
  pid_t found = -1;
  while (dirent* entry = proc != nullptr ? ::readdir(proc) : nullptr) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    fields >> state >> ppid;
    if (ppid == parent && state != 'Z') {
      found = pid;
      break;
    }
  }
  if (proc != nullptr) ::closedir(proc);
  return found;
}

// The modes of the terminal `pid` reads its keys from, as the kernel holds them.
termios terminalModes(pid_t pid) {
  termios modes{};
  const std::string path = "/proc/" + std::to_string(pid) + "/fd/0";
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  EXPECT_GE(fd, 0) << path;
  if (fd >= 0) {
    EXPECT_EQ(::tcgetattr(fd, &modes), 0);
    ::close(fd);
  }
  return modes;
}

bool cooked(const termios& modes) {
  return (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0;
}
bool raw(const termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

bool anyRowHas(const PtyTerminal& terminal, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (terminal.rowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// Reads what the terminal shows until `done` holds; false when the guard ran out.
bool waitUntil(PtyTerminal& terminal, const std::function<bool()>& done) {
  return varnok::testing::waitUntil([&] {
    terminal.waitForExit(std::chrono::milliseconds(0));  // takes in what was written
    return done();
  });
}

// The records the copy tests read: numbered, so a record lost or doubled shows.
std::string numberedRecords(int from, int count) {
  std::string text;
  for (int n = from; n < from + count; ++n) {
    text += std::to_string(1000000 + n) + "-abcdefghijklmnopqrstuvwxyz\r\n";
  }
  return text;
}
// The same with columns 3 to 5 omitted.
std::string numberedRecordsCut(int from, int count) {
  std::string text;
  for (int n = from; n < from + count; ++n) {
    const std::string record = std::to_string(1000000 + n) + "-abcdefghijklmnopqrstuvwxyz";
    text += record.substr(0, 2) + record.substr(5) + "\r\n";
  }
  return text;
}

class JobControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_ / "in.txt", std::ios::binary) << "abcdefghij\r\n12345\r\nxyz0123456789\r\n";
  }
  void TearDown() override {
    if (program_ > 0 && processState(program_) != 0) {
      ::kill(program_, SIGKILL);
    }
  }

  // The program started from the shell's prompt, its first question shown.
  void startInShell(const std::string& term) {
    const fs::path script = dir_ / "shell.sh";
    std::ofstream(script) << "#!/bin/sh\nexec bash --norc --noprofile --noediting -i\n";
    fs::permissions(script, fs::perms::owner_all);
    shell_ = std::make_unique<PtyTerminal>(script.string(), term, dir_.string(), 25, 80,
                                           std::vector<std::string>{"PS1=$ "});
    ASSERT_TRUE(shell_->settle());
    shell_->send("'" + binary() + "'\r");
    ASSERT_TRUE(waitUntil(*shell_, [&] {
      program_ = childOf(shell_->pid());
      return program_ > 0 && shell_->rowText(1) == kTitle;
    }));
    toProgram();
  }

  // Waits for the program to be stopped, and for the shell to be back at its prompt.
  void expectStopped() {
    ASSERT_TRUE(waitUntil(*shell_, [&] { return processState(program_) == 'T'; }))
        << "not stopped; state " << processState(program_);
    shell_->watch(shell_->pid());
    ASSERT_TRUE(shell_->settle());
    EXPECT_TRUE(anyRowHas(*shell_, "Stopped")) << "the shell did not report the stop";
  }
  // fg at the shell's prompt; waits for the picture to be whole again.
  void fg(const std::string& rowFive) {
    shell_->send("fg\r");
    shell_->watch(program_);
    ASSERT_TRUE(waitUntil(*shell_,
                          [&] {
                            return processState(program_) != 'T' && shell_->rowText(1) == kTitle &&
                                   shell_->rowText(5).rfind(rowFive, 0) == 0 &&
                                   !anyRowHas(*shell_, "Stopped") && !anyRowHas(*shell_, "$ fg");
                          }))
        << "row 1: " << shell_->rowText(1) << "\nrow 5: " << shell_->rowText(5);
    EXPECT_TRUE(raw(terminalModes(program_))) << "the program's terminal modes were not set again";
  }
  void toProgram() {
    shell_->watch(program_);
    ASSERT_TRUE(shell_->settle());
  }
  void type(const std::string& keys) {
    shell_->send(keys);
    ASSERT_TRUE(shell_->settle());
  }
  // Waits for the program to end and the shell's prompt to come back.
  void expectEnded() {
    ASSERT_TRUE(waitUntil(*shell_, [&] { return processState(program_) == 0; }));
    program_ = -1;
    shell_->watch(shell_->pid());
    ASSERT_TRUE(shell_->settle());
  }

  varnok::testing::TemporaryFolder folder_{"jobs"};
  const fs::path& dir_ = folder_.path();
  std::unique_ptr<PtyTerminal> shell_;
  pid_t program_ = -1;
};

// Ctrl+Z at an answer: the terminal goes back to the shell as it was (its own
// screen, with the command line above, not the dialogue's); fg brings the
// dialogue back whole, with what was typed and the cursor where it was.
TEST_F(JobControlTest, CtrlZAtAnAnswerSuspendsAndFgGoesOnWhereItStood) {
  for (const char* term : {"xterm-256color", "screen-256color"}) {
    SCOPED_TRACE(term);
    fs::remove(dir_ / "out.txt");
    ASSERT_NO_FATAL_FAILURE(startInShell(term));
    ASSERT_NO_FATAL_FAILURE(type("in.t"));
    shell_->send("\x1a");
    ASSERT_NO_FATAL_FAILURE(expectStopped());
    EXPECT_EQ(shell_->rowText(1).rfind("$ '", 0), 0u)
        << "the dialogue's screen is still shown: " << shell_->rowText(1);
    EXPECT_FALSE(anyRowHas(*shell_, "INPUT FILE NAME"));
    ASSERT_NO_FATAL_FAILURE(fg("INPUT FILE NAME             : in.t"));
    // Typed on at the cursor: the answer was kept as it stood.
    ASSERT_NO_FATAL_FAILURE(type("xt\r"));
    EXPECT_EQ(shell_->rowText(5), "INPUT FILE NAME             : in.txt");
    EXPECT_EQ(shell_->rowText(6), "OUTPUT FILE NAME            :");
    shell_->send("out.txt\r3\r5\rn\r\r");
    ASSERT_NO_FATAL_FAILURE(expectEnded());
    EXPECT_EQ(slurp(dir_ / "out.txt"), "abfghij\r\n12\r\nxy23456789\r\n");
    EXPECT_TRUE(cooked(terminalModes(shell_->pid())));
  }
}

// The keyboard read as the input file: there Ctrl+Z is data, the byte that
// ends it, as everywhere in a file; it does not suspend.
TEST_F(JobControlTest, CtrlZEndsTheKeyboardsDataInsteadOfSuspending) {
  ASSERT_NO_FATAL_FAILURE(startInShell("xterm-256color"));
  ASSERT_NO_FATAL_FAILURE(type("KYBD:\rout.txt\r3\r5\rn\r\r"));
  type("abcdefg\r12\r");
  shell_->send("\x1a");
  ASSERT_NO_FATAL_FAILURE(expectEnded());
  EXPECT_EQ(slurp(dir_ / "out.txt"), "abfg\r\n12\r\n");
}

// A stop from outside at a prompt, and fg. SIGTSTP is caught: the terminal is
// given back before the stop, as for Ctrl+Z. SIGSTOP and SIGTTIN cannot be:
// the shell writes over the picture and sets its own modes, and the
// continue must set the program's modes again and draw the whole picture.
TEST_F(JobControlTest, AStopFromOutsideAtAPromptThenFgGivesTheDialogueBack) {
  const struct {
    int signal;
    bool terminalGivenBack;
  } cases[] = {{SIGSTOP, false}, {SIGTSTP, true}, {SIGTTIN, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    fs::remove(dir_ / "out.txt");
    ASSERT_NO_FATAL_FAILURE(startInShell("xterm-256color"));
    ASSERT_NO_FATAL_FAILURE(type("in.txt\rou"));
    ::kill(program_, c.signal);
    ASSERT_NO_FATAL_FAILURE(expectStopped());
    EXPECT_EQ(anyRowHas(*shell_, "INPUT FILE NAME"), !c.terminalGivenBack);
    ASSERT_TRUE(cooked(terminalModes(program_))) << "the shell keeps its own modes";
    ASSERT_NO_FATAL_FAILURE(fg("INPUT FILE NAME             : in.txt"));
    EXPECT_EQ(shell_->rowText(6), "OUTPUT FILE NAME            : ou");
    ASSERT_NO_FATAL_FAILURE(type("t.txt\r"));
    EXPECT_EQ(shell_->rowText(6), "OUTPUT FILE NAME            : out.txt");
    shell_->send("3\r5\rn\r\r");
    ASSERT_NO_FATAL_FAILURE(expectEnded());
    EXPECT_EQ(slurp(dir_ / "out.txt"), "abfghij\r\n12\r\nxy23456789\r\n");
  }
}

// Ctrl+Z at the viewer's question: fg shows the record and the question again.
TEST_F(JobControlTest, CtrlZAtTheViewerQuestion) {
  ASSERT_NO_FATAL_FAILURE(startInShell("xterm-256color"));
  ASSERT_NO_FATAL_FAILURE(type("in.txt\rout.txt\r3\r5\ry\r\r"));
  ASSERT_EQ(shell_->rowText(19), " View next record too?  (Y/N)");
  shell_->send("\x1a");
  ASSERT_NO_FATAL_FAILURE(expectStopped());
  EXPECT_FALSE(anyRowHas(*shell_, "View next record"));
  ASSERT_NO_FATAL_FAILURE(fg("INPUT FILE NAME             : in.txt"));
  EXPECT_EQ(shell_->rowText(17), "abcdefghij");
  EXPECT_EQ(shell_->rowText(18), "abfghij");
  EXPECT_EQ(shell_->rowText(19), " View next record too?  (Y/N)");
  shell_->send("n");
  ASSERT_NO_FATAL_FAILURE(expectEnded());
  EXPECT_EQ(slurp(dir_ / "out.txt"), "abfghij\r\n12\r\nxy23456789\r\n");
}

// Ctrl+Z typed with the go-ahead Enter: the copy takes it at its first look at
// the keyboard, stops with most of the input still to do, and after fg goes
// on to a whole and exact output and the right counts.
TEST_F(JobControlTest, CtrlZDuringTheCopy) {
  constexpr int kRecords = 200000;
  std::ofstream(dir_ / "big.txt", std::ios::binary) << numberedRecords(0, kRecords);
  const std::string expected = numberedRecordsCut(0, kRecords);
  ASSERT_NO_FATAL_FAILURE(startInShell("xterm-256color"));
  ASSERT_NO_FATAL_FAILURE(type("big.txt\rout.txt\r3\r5\rn\r"));
  shell_->send("\r\x1a");
  ASSERT_NO_FATAL_FAILURE(expectStopped());
  EXPECT_LT(fs::file_size(dir_ / "out.txt"), expected.size()) << "the copy was not under way";
  // The rest of the copy may take less time than a look at the screen: what
  // fg brought is read from what the program wrote, up to its leaving the
  // alternate screen at the end.
  const std::size_t atFg = shell_->output().size();
  shell_->send("fg\r");
  ASSERT_NO_FATAL_FAILURE(expectEnded());
  const std::string afterFg = shell_->output().substr(atFg);
  EXPECT_NE(afterFg.substr(0, afterFg.rfind("\033[?1049l")).find(kTitle), std::string::npos)
      << "the picture was not drawn again";
  EXPECT_TRUE(slurp(dir_ / "out.txt") == expected) << "the output is not the input cut";
  EXPECT_NE(
      shell_->outputLines().find(" RECORDS IN       :  200000\n RECORDS OUT      :  200000\n"),
      std::string::npos);
}

// Reading a FIFO whose writer is not there yet, or is slow: Ctrl+Z in the
// wait, and a SIGSTOP with half the records copied. After fg the picture is
// back, and the copy takes the rest and ends right.
TEST_F(JobControlTest, StoppedWhileReadingAFifo) {
  constexpr int kHalf = 3000;
  const struct {
    const char* how;
    int recordsBefore;
  } cases[] = {{"Ctrl+Z in the wait for a writer", 0}, {"SIGSTOP during the copy", kHalf}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    fs::remove(dir_ / "in.fifo");
    fs::remove(dir_ / "out.txt");
    ASSERT_EQ(::mkfifo((dir_ / "in.fifo").c_str(), 0600), 0);
    ASSERT_NO_FATAL_FAILURE(startInShell("xterm-256color"));
    ASSERT_NO_FATAL_FAILURE(type("in.fifo\rout.txt\r3\r5\rn\r"));
    // The program holds the FIFO open for reading since its name was taken.
    const int writer = ::open((dir_ / "in.fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0) << std::strerror(errno);
    ::fcntl(writer, F_SETFL, 0);
    if (c.recordsBefore > 0) {
      shell_->send("\r");
      const std::string part = numberedRecords(0, c.recordsBefore);
      ASSERT_EQ(::write(writer, part.data(), part.size()), static_cast<ssize_t>(part.size()));
      ASSERT_TRUE(waitUntil(*shell_, [&] {
        return shell_->rowText(5).find("3,000") != std::string::npos &&
               shell_->rowText(6).find("3,000") != std::string::npos;
      })) << shell_->rowText(5);
      ::kill(program_, SIGSTOP);
    } else {
      // With the go-ahead: taken when the copy first waits for the writer.
      shell_->send("\r\x1a");
    }
    ASSERT_NO_FATAL_FAILURE(expectStopped());
    ASSERT_NO_FATAL_FAILURE(fg("INPUT FILE NAME             : in.fifo"));
    if (c.recordsBefore > 0) {
      EXPECT_NE(shell_->rowText(5).find("3,000"), std::string::npos) << shell_->rowText(5);
    }
    const std::string rest = numberedRecords(c.recordsBefore, 2 * kHalf - c.recordsBefore);
    ASSERT_EQ(::write(writer, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    ::close(writer);
    ASSERT_NO_FATAL_FAILURE(expectEnded());
    EXPECT_TRUE(slurp(dir_ / "out.txt") == numberedRecordsCut(0, 2 * kHalf));
    EXPECT_NE(shell_->outputLines().find(" RECORDS IN       :  6000\n RECORDS OUT      :  6000\n"),
              std::string::npos);
  }
}

// While the terminal is too small for the picture, keys wait: an Enter typed
// then does not start the copy until the terminal fits again (80 x 24 fits).
// A Ctrl+C meanwhile ends the program (see the terminal tests).
TEST_F(JobControlTest, KeysWaitWhileTheTerminalIsTooSmall) {
  const std::string notice = "VARNOK needs a terminal of at least 80 x 24; this one is 70 x 20.";
  PtyTerminal terminal(binary(), "xterm-256color", dir_);
  ASSERT_TRUE(terminal.settle());
  terminal.send("in.txt\rout.txt\r3\r5\rn\r");
  ASSERT_TRUE(terminal.settle());
  terminal.resize(20, 70);
  ASSERT_TRUE(terminal.settle());
  ASSERT_EQ(terminal.rowText(1), notice);
  terminal.send("\r");
  ASSERT_TRUE(terminal.settle());
  EXPECT_FALSE(terminal.exited());
  EXPECT_EQ(slurp(dir_ / "out.txt"), "") << "the copy ran unseen";
  EXPECT_EQ(terminal.rowText(1), notice);
  terminal.resize(24, 80);
  EXPECT_EQ(terminal.waitForExit(), 0);
  EXPECT_EQ(slurp(dir_ / "out.txt"), "abfghij\r\n12\r\nxy23456789\r\n");
}

// Headless, byte 26 is a key like any other: typed into an answer (a name
// with it is refused and asked again), and the end of the data read from KYBD:.
TEST(HeadlessByte26, IsAKey) {
  varnok::testing::TemporaryFolder folder("jobs");
  std::ofstream(folder / "in.txt", std::ios::binary) << "abcdefghij\r\n";
  const struct {
    const char* keys;
    const char* output;
  } cases[] = {{"in\x1a.txt\rin.txt\rout.txt\r3\r5\rn\r\r", "abfghij\r\n"},
               {"kybd:\rout.txt\r1\r1\rn\r\rab\rc\x1a", "b\r\n\r\n"}};
  for (const auto& c : cases) {
    const varnok::testing::HeadlessRun run = varnok::testing::runHeadless(folder.path(), c.keys);
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_EQ(slurp(folder / "out.txt"), c.output);
  }
}

}  // namespace
