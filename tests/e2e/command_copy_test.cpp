// The copy without a dialogue, run as a script runs it: byte for byte the
// output of the dialogue on the same files, standard input and output both
// ways, a failure as one line and status 1, a signal as 128 + N.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "support/headless_program.hpp"
#include "support/headless_run.hpp"
#include "support/temporary_folder.hpp"
#include "support/text_files.hpp"

namespace {

namespace fs = std::filesystem;

using varnok::testing::runHeadless;
using varnok::testing::slurp;

struct Shell {
  int status;
  std::string errors;
};

class CommandCopyTest : public ::testing::Test {
 protected:
  // Runs `words` after the program's name (shell words) in the folder.
  Shell run(const std::string& words) {
    const std::string command = "cd '" + dir_.string() + "' && '" +
                                varnok::testing::varnokBinary() + "' " + words + " 2> errors";
    const int status = std::system(command.c_str());
    return Shell{WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status),
                 slurp(dir_ / "errors")};
  }

  varnok::testing::TemporaryFolder folder_{"command"};
  const fs::path& dir_ = folder_.path();
};

// Records of every kind the rules care for: CR LF, lone CR, LF inside, 0, long
// and short ones, and data after a 26.
std::string awkwardInput(std::mt19937& random) {
  std::string input;
  for (int i = 0; i < 3000; ++i) {
    std::string record(std::uniform_int_distribution<std::size_t>(0, 300)(random), ' ');
    for (char& c : record)
      c = static_cast<char>(std::uniform_int_distribution<int>(1, 255)(random));
    for (char& c : record) {
      if (c == 13 || c == 26) c = 'x';
    }
    if (i % 50 == 7) record.insert(record.size() / 2, 1, '\0');
    input += record + (i % 31 == 0 ? "\r" : "\r\n");
  }
  return input + std::string("\x1a") + "ignored\r\n";
}

TEST_F(CommandCopyTest, WritesWhatTheDialogueWrites) {
  std::mt19937 random(2026);
  std::ofstream(dir_ / "in.txt", std::ios::binary) << awkwardInput(random);
  for (const auto& [begin, end] : {std::pair{1, 1}, {10, 20}, {3, 255}, {200, 210}}) {
    const std::string columns = std::to_string(begin) + " " + std::to_string(end);
    const auto dialogue = runHeadless(dir_, "in.txt\rdialogue.txt\r" + std::to_string(begin) +
                                                "\r" + std::to_string(end) + "\rn\r\r");
    ASSERT_EQ(dialogue.status, 0) << dialogue.screen;
    ASSERT_EQ(run("in.txt named.txt " + columns).status, 0);
    ASSERT_EQ(run("- piped.txt " + columns + " < in.txt").status, 0);
    ASSERT_EQ(run("- - " + columns + " < in.txt > filtered.txt").status, 0);
    ASSERT_EQ(run("in.txt - " + columns + " | cat > through.txt").status, 0);
    ASSERT_EQ(run("- - " + columns + " < in.txt | cat > both.txt").status, 0);
    const std::string expected = slurp(dir_ / "dialogue.txt");
    for (const char* name : {"named.txt", "piped.txt", "filtered.txt", "through.txt", "both.txt"}) {
      EXPECT_TRUE(slurp(dir_ / name) == expected) << name << ", columns " << columns;
    }
  }
}

TEST_F(CommandCopyTest, SummaryGoesToStandardError) {
  std::ofstream(dir_ / "in.txt", std::ios::binary) << "abcdefghij\r\n12345\r\n";
  const Shell shell = run("--summary in.txt out.txt 3 5 > screen");
  EXPECT_EQ(shell.status, 0);
  EXPECT_EQ(shell.errors,
            " RECORDS IN       :  2\n RECORDS OUT      :  2\n RECORDS DROPPED  :  0\n");
  EXPECT_EQ(slurp(dir_ / "screen"), "");  // nothing on standard output
}

TEST_F(CommandCopyTest, FailuresAreOneLineAndStatus1) {
  std::ofstream(dir_ / "in.txt", std::ios::binary) << "abcdefghij\r\n12345\r\n";
  fs::create_symlink("in.txt", dir_ / "link.txt");
  const struct {
    const char* words;
    const char* line;
  } cases[] = {
      {"missing.txt out.txt 1 2", "varnok: missing.txt: file not found (error 53)\n"},
      {"in.txt link.txt 1 2", "varnok: link.txt: is the input file (error 55)\n"},
      {"in.txt IN.TXT 1 2", "varnok: IN.TXT: is the input file (error 55)\n"},
      {"in.txt - 1 2 >> in.txt", "varnok: standard output: is the input file (error 55)\n"},
      {"in.txt /dev/full 1 2",
       "varnok: /dev/full: disk full, or the file size limit reached (error 61)\n"},
      {"in.txt KYBD: 1 2", "varnok: KYBD:: no access (a read-only file or a folder) (error 75)\n"},
      {"'a*b' out.txt 1 2", "varnok: 'a*b': bad file name (error 64)\n"},
  };
  for (const auto& c : cases) {
    const Shell shell = run(c.words);
    EXPECT_EQ(shell.status, 1) << c.words;
    EXPECT_EQ(shell.errors, c.line) << c.words;
    EXPECT_EQ(slurp(dir_ / "in.txt"), "abcdefghij\r\n12345\r\n") << c.words;
  }
}

TEST_F(CommandCopyTest, AWrongCommandLineIsStatus2WithTheHelpHint) {
  for (const char* words :
       {"a", "a b 1", "a b 1 2 3", "a a 1 2", "a b 0 2", "a b 5 4", "--nope a b 1 2", "a b x 2"}) {
    const Shell shell = run(std::string(words) + " < /dev/null");
    EXPECT_EQ(shell.status, 2) << words;
    EXPECT_NE(shell.errors.find("\nTry 'varnok --help'.\n"), std::string::npos) << words;
    EXPECT_EQ(shell.errors.rfind("varnok: ", 0), 0u) << words;
  }
  const Shell help = run("--help > usage");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(slurp(dir_ / "usage").find("varnok [--summary] [--lf] INPUT OUTPUT BEGIN END"),
            std::string::npos);
  const Shell version = run("--version > version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(slurp(dir_ / "version").rfind("VARNOK 7.0\n", 0), 0u);
  EXPECT_NE(slurp(dir_ / "version").find("MIT"), std::string::npos);
}

// A signal while the input waits: the records read so far are written, the
// output closed, and the status is 128 + N.
TEST_F(CommandCopyTest, ASignalEndsTheCopyWithTheOutputWritten) {
  ASSERT_EQ(::mkfifo((dir_ / "in.fifo").c_str(), 0600), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir_.c_str()) != 0) ::_exit(126);
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    const std::string binary = varnok::testing::varnokBinary();
    ::execl(binary.c_str(), binary.c_str(), "in.fifo", "out.txt", "1", "3",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const int feed = ::open((dir_ / "in.fifo").c_str(), O_WRONLY);
  ASSERT_GE(feed, 0);
  const std::string records = "abcdef\r\nghijkl\r\n";
  ASSERT_EQ(::write(feed, records.data(), records.size()), static_cast<ssize_t>(records.size()));
  // Waiting on the FIFO again, with everything sent taken.
  ASSERT_TRUE(varnok::testing::waitUntilWaiting(child, false, feed));
  ::kill(child, SIGTERM);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(feed);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_EQ(slurp(dir_ / "out.txt"), "def\r\njkl\r\n");
}

}  // namespace
