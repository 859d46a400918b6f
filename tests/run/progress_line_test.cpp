// The progress line: its text from the figures, and when it is drawn, on a
// clock the test moves.
#include "run/progress_line.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace varnok {
namespace {

using namespace std::chrono_literals;

TEST(ProgressText, ShowsBytesShareRateAndTimeLeft) {
  const struct {
    std::uint64_t bytes;
    std::optional<std::uint64_t> total;
    double seconds;
    CopyState state;
    const char* text;
  } cases[] = {
      {12'300'000, 400'000'000, 1.0, CopyState::running,
       "12 MB of 400 MB (3%), 12 MB/s, 0:32 left"},
      {4'000'000'000, 8'000'000'000, 10.0, CopyState::running,
       "4.0 GB of 8.0 GB (50%), 400 MB/s, 0:10 left"},
      {999, 5'000, 2.0, CopyState::running, "999 B of 5.0 kB (19%), 500 B/s, 0:08 left"},
      {1'000, std::nullopt, 1.0, CopyState::running, "1.0 kB, 1.0 kB/s"},
      {9'960'000, std::nullopt, 1.0, CopyState::running, "10 MB, 10 MB/s"},
      {100, 1'000'000, 1.0, CopyState::running, "100 B of 1.0 MB (0%), 100 B/s, 2:46:39 left"},
      {0, 1'000, 1.0, CopyState::running, "0 B of 1.0 kB (0%), 0 B/s"},
      {2'000, 1'000, 1.0, CopyState::running, "2.0 kB, 2.0 kB/s"},
      {400'000'000, 400'000'000, 61.4, CopyState::finished,
       "400 MB of 400 MB (100%), 6.5 MB/s, in 1:01"},
      {5, 0, 1.0, CopyState::finished, "5 B, 5 B/s, in 0:01"},
      // The time to the nearest second, a half up, just under a half down.
      {5, 5, 59.5, CopyState::finished, "5 B of 5 B (100%), 0 B/s, in 1:00"},
      {5, 5, 0.49999999999999994, CopyState::finished, "5 B of 5 B (100%), 10 B/s, in 0:00"},
      // A file that grew under the copy: its size at the start tells nothing.
      {193'000'000, 9'200'000, 9.0, CopyState::running, "193 MB, 21 MB/s"},
      {193'000'000, 9'200'000, 9.0, CopyState::finished, "193 MB, 21 MB/s, in 0:09"},
      // Ended by a signal or a failure: never to be read as a finished run.
      {823'000'000, 2'500'000'000, 2.55, CopyState::stopped,
       "stopped at 823 MB of 2.5 GB (32%), 323 MB/s, after 0:03"},
      {1'000, std::nullopt, 1.0, CopyState::stopped, "stopped at 1.0 kB, 1.0 kB/s, after 0:01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(progressText(c.bytes, c.total, c.seconds, c.state), c.text) << c.text;
  }
}

// Within the terminal's width less its last column: the time goes first,
// then the rate, then the end of the rest.
TEST(ProgressText, FitsTheWidthDroppingTheTimeThenTheRate) {
  const std::uint64_t bytes = 1'100'000'000, total = 1'650'000'000;
  const struct {
    std::size_t columns;
    CopyState state;
    const char* text;
  } cases[] = {
      {0, CopyState::running, "1.1 GB of 1.6 GB (66%), 550 MB/s, 0:01 left"},
      {44, CopyState::running, "1.1 GB of 1.6 GB (66%), 550 MB/s, 0:01 left"},
      {43, CopyState::running, "1.1 GB of 1.6 GB (66%), 550 MB/s"},
      {40, CopyState::finished, "1.1 GB of 1.6 GB (66%), 550 MB/s"},
      {32, CopyState::running, "1.1 GB of 1.6 GB (66%)"},
      {15, CopyState::running, "1.1 GB of 1.6 "},
      {1, CopyState::running, ""},
      {32, CopyState::stopped, "stopped at 1.1 GB of 1.6 GB (66"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(progressText(bytes, total, 2.0, c.state, c.columns), c.text) << c.columns;
  }
}

// What the line wrote, read back from a pipe.
class ProgressLineTest : public ::testing::Test {
 protected:
  // Non-blocking, so that reading an empty pipe fails at once. With a blocking pipe written()
  // would hang, because the test itself keeps the write end open.
  void SetUp() override { ASSERT_EQ(::pipe2(ends_, O_NONBLOCK), 0); }
  void TearDown() override {
    ::close(ends_[0]);
    ::close(ends_[1]);
  }
  // Takes everything out of the pipe, so each call gives only what was drawn since the call before
  // it. An empty result therefore proves that the step in between drew nothing.
  std::string written() {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(ends_[0], buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<std::size_t>(got));
    return text;
  }
  int ends_[2] = {-1, -1};
  // A fixed zero point that the tests add offsets to; no test sleeps or reads the real clock.
  const ProgressLine::Clock::time_point start_{};
};

TEST_F(ProgressLineTest, WaitsASecondThenDrawsAtMostTenTimesASecondAndEndsTheLine) {
  ProgressLine line(ends_[1], 10'000'000, start_);
  line.update(1'000'000, start_ + 999ms);
  EXPECT_EQ(written(), "") << "nothing in the first second";
  line.update(2'000'000, start_ + 1s);
  EXPECT_EQ(written(), "\r2.0 MB of 10 MB (20%), 2.0 MB/s, 0:04 left");
  line.update(2'100'000, start_ + 1099ms);
  EXPECT_EQ(written(), "") << "not again within a tenth of a second";
  line.update(10'000'000, start_ + 1100ms);
  EXPECT_EQ(written(), "\r10 MB of 10 MB (100%), 9.1 MB/s, 0:00 left");
  // The last text, shorter, covers the end of the one before with blanks.
  line.end(10'000'000, false, start_ + 2s);
  EXPECT_EQ(written(), "\r10 MB of 10 MB (100%), 5.0 MB/s, in 0:02  \n");
  line.end(10'000'000, false, start_ + 3s);
  line.update(10'000'000, start_ + 4s);
  EXPECT_EQ(written(), "") << "nothing after the end";
}

TEST_F(ProgressLineTest, AShortCopyDrawsNothingAtAll) {
  ProgressLine line(ends_[1], std::nullopt, start_);
  line.update(5'000'000, start_ + 300ms);
  line.update(9'000'000, start_ + 600ms);
  line.end(9'000'000, false, start_ + 900ms);
  EXPECT_EQ(written(), "");
}

}  // namespace
}  // namespace varnok
