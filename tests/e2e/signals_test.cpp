// Termination signals end the program cleanly wherever it waits: the output
// file written out and closed, holding whole records, and the status 128 plus
// the signal. Input comes through a fifo the test holds open, so that the
// program is caught reading, never by timing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/answers.hpp"
#include "support/headless_run.hpp"
#include "support/process_state.hpp"
#include "support/temporary_folder.hpp"
#include "support/text_files.hpp"

namespace {

namespace fs = std::filesystem;

using varnok::testing::answers;
using varnok::testing::Program;
using varnok::testing::slurp;
using varnok::testing::typedHeadless;

class SignalsTest : public ::testing::TestWithParam<int> {
 protected:
  varnok::testing::TemporaryFolder folder_{"signal"};
  const fs::path& dir_ = folder_.path();
};

TEST_P(SignalsTest, DuringTheRecordLoopTheRecordsReadSoFarAreWritten) {
  const int signalNumber = GetParam();
  ASSERT_EQ(::mkfifo((dir_ / "in.fifo").c_str(), 0600), 0);
  Program program(typedHeadless(dir_));
  program.type(answers({.input = "in.fifo", .begin = 1, .end = 3}));
  const int feed = ::open((dir_ / "in.fifo").c_str(), O_WRONLY);
  ASSERT_GE(feed, 0);
  std::string records, expected;
  for (int i = 0; i < 3000; ++i) {
    const std::string record = "record " + std::to_string(i);
    records += record + "\r\n";
    expected += record.substr(3) + "\r\n";
  }
  ASSERT_EQ(::write(feed, records.data(), records.size()), static_cast<ssize_t>(records.size()));
  // The program has taken every byte and waits for more: stop it there.
  ASSERT_TRUE(program.waitForInput(feed));
  EXPECT_EQ(program.stop(signalNumber), 128 + signalNumber);
  ::close(feed);
  EXPECT_EQ(slurp(dir_ / "out.txt"), expected);
  EXPECT_NE(slurp(dir_ / "screen").find("INPUT FILE NAME             : in.fifo"),
            std::string::npos);
}

TEST_P(SignalsTest, AtAPrompt) {
  const int signalNumber = GetParam();
  std::ofstream(dir_ / "in.txt", std::ios::binary) << "abc\r\n";
  Program program(typedHeadless(dir_));
  program.type("in.txt\rout.txt\r1\r");
  ASSERT_TRUE(program.waitForKeys());
  EXPECT_EQ(program.stop(signalNumber), 128 + signalNumber);
  EXPECT_NE(slurp(dir_ / "screen").find("ENDING    COLUMN TO OMIT    :"), std::string::npos);
  EXPECT_EQ(slurp(dir_ / "out.txt"), "");
  EXPECT_EQ(slurp(dir_ / "in.txt"), "abc\r\n");
}

TEST_P(SignalsTest, AtTheViewerQuestion) {
  const int signalNumber = GetParam();
  std::ofstream(dir_ / "in.txt", std::ios::binary) << "abcdef\r\nghijkl\r\nmnopqr\r\n";
  Program program(typedHeadless(dir_));
  program.type(answers({.begin = 2, .end = 3, .view = true}) + "y");
  ASSERT_TRUE(program.waitForKeys());
  EXPECT_EQ(program.stop(signalNumber), 128 + signalNumber);
  EXPECT_EQ(slurp(dir_ / "out.txt"), "adef\r\n");
  EXPECT_NE(slurp(dir_ / "screen").find(" View next record too?  (Y/N)"), std::string::npos);
}

TEST_P(SignalsTest, AnInputThatNeverEndsARecordStillStops) {
  const int signalNumber = GetParam();
  Program program(typedHeadless(dir_));
  // /dev/zero gives only bytes that are dropped: one record that never ends.
  const std::string keys = answers({.input = "/dev/zero"});
  program.type(keys.substr(0, keys.size() - 1));
  ASSERT_TRUE(program.waitForKeys());  // at the go-ahead question
  const long long before = varnok::testing::readsOf(program.pid()).bytes;
  program.type("\r");
  // The copy is under way: megabytes of it read.
  ASSERT_TRUE(varnok::testing::waitUntil(
      [&] { return varnok::testing::readsOf(program.pid()).bytes >= before + (4 << 20); }));
  ASSERT_TRUE(fs::exists(dir_ / "out.txt"));
  EXPECT_EQ(program.stop(signalNumber), 128 + signalNumber);
  EXPECT_EQ(slurp(dir_ / "out.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalsTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                         [](const auto& testCase) {
                           return std::string(strsignal(testCase.param)).substr(0, 4) +
                                  std::to_string(testCase.param);
                         });

TEST(Sigpipe, AClosedPipeIsAFailureNotASilentDeath) {
  const varnok::testing::TemporaryFolder folder("pipe");
  const fs::path& dir = folder.path();
  std::string records;
  for (int i = 0; i < 100000; ++i) records += "a record of some length\r\n";
  std::ofstream(dir / "in.txt", std::ios::binary) << records;
  ASSERT_EQ(::mkfifo((dir / "out.fifo").c_str(), 0600), 0);
  // A reader that takes a little and goes away.
  std::thread reader([&] {
    const int fd = ::open((dir / "out.fifo").c_str(), O_RDONLY);
    char some[100];
    ssize_t ignored = ::read(fd, some, sizeof some);
    (void)ignored;
    ::close(fd);
  });
  const varnok::testing::HeadlessRun outcome = varnok::testing::runHeadless(
      dir, answers({.output = "out.fifo"}), {.environment = {"ASAN_OPTIONS=detect_leaks=0"}});
  reader.join();
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.screen.find("Error  57  occurred at line  3800"), std::string::npos)
      << outcome.screen;
}

}  // namespace
