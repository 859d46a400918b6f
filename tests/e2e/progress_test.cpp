// The command line's --progress, seen as a person at a terminal sees it:
// standard error is a pseudo-terminal in raw mode, so that every byte the
// program writes arrives as written. The copies are made to last a second or
// two by an output read slowly or an input typed slowly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/program.hpp"
#include "support/temporary_folder.hpp"
#include "support/text_files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using varnok::testing::Program;
using varnok::testing::slurp;
using varnok::testing::Stream;

// A pseudo-terminal whose every byte, and when the first came, the test keeps.
class RawTerminal {
 public:
  RawTerminal() {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
      throw std::runtime_error("openpty");
    termios mode{};
    ::tcgetattr(slave_, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(slave_, TCSANOW, &mode);
    reader_ = std::thread([this] { readAll(); });
  }
  ~RawTerminal() {
    closeSlave();
    reader_.join();
    ::close(master_);
  }
  int slave() const { return slave_; }
  void resize(unsigned short columns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    ::ioctl(slave_, TIOCSWINSZ, &size);
  }
  // Everything written, once the program has ended.
  std::string all() {
    closeSlave();
    reader_.join();
    reader_ = std::thread([] {});
    return bytes_;
  }
  Clock::duration firstByteAfter(Clock::time_point start) const { return firstAt_ - start; }

 private:
  void closeSlave() {
    if (slave_ >= 0) ::close(std::exchange(slave_, -1));
  }
  void readAll() {
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0) return;  // EIO once no one holds the slave
      if (bytes_.empty()) firstAt_ = Clock::now();
      bytes_.append(buffer, static_cast<std::size_t>(got));
    }
  }
  int master_ = -1;
  int slave_ = -1;
  std::string bytes_;
  Clock::time_point firstAt_{};
  std::thread reader_;
};

// The texts of the line as drawn, each after its CR; the end after the last.
std::vector<std::string> drawings(const std::string& line) {
  std::vector<std::string> texts;
  std::size_t at = 0;
  while ((at = line.find('\r', at)) != std::string::npos) {
    const std::size_t next = line.find('\r', at + 1);
    texts.push_back(line.substr(at + 1, next == std::string::npos ? next : next - at - 1));
    at = at + 1;
  }
  return texts;
}

// The text with every number as # and every unit as U, the blanks at its end
// dropped: "12 MB of 4.0 MB (3%)" is "# U of # U (#%)".
std::string shapeOf(const std::string& text) {
  std::string shape;
  for (std::size_t i = 0; i < text.size();) {
    if (std::isdigit(static_cast<unsigned char>(text[i]))) {
      while (i < text.size() &&
             (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'))
        ++i;
      shape += '#';
      for (const char* unit : {" kB", " MB", " B"}) {
        if (text.compare(i, std::strlen(unit), unit) == 0) {
          shape += " U";
          i += std::strlen(unit);
          break;
        }
      }
    } else {
      shape += text[i++];
    }
  }
  shape.erase(shape.find_last_not_of(' ') + 1);
  return shape;
}

int percentOf(const std::string& text) {
  const std::size_t open = text.find('(');
  return std::stoi(text.substr(open + 1));
}

std::string records(std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i)
    bytes += std::string(98, static_cast<char>('a' + i % 26)) + "\r\n";
  return bytes;
}

class ProgressTest : public ::testing::Test {
 protected:
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  varnok::testing::TemporaryFolder folder_{"progress"};
  const fs::path& dir_ = folder_.path();
};

TEST_F(ProgressTest, OneLineRedrawnAtMostTenTimesASecondThenEnded) {
  const std::string input = records(40000);  // 4 MB
  write("in.txt", input);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  RawTerminal terminal;
  const Clock::time_point start = Clock::now();
  Program program({.arguments = {"--progress", "in.txt", "-", "1", "10"},
                   .folder = dir_,
                   .output = Stream::descriptor(out[1]),
                   .errors = Stream::descriptor(terminal.slave())});
  ::close(out[1]);
  // The output read slowly: 64 KiB every 30 ms, about two seconds in all.
  std::size_t taken = 0;
  char buffer[64 * 1024];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    taken += static_cast<std::size_t>(got);
    std::this_thread::sleep_for(30ms);
  }
  ::close(out[0]);
  ASSERT_EQ(program.wait(), 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_EQ(taken, 40000u * 90);
  const std::string line = terminal.all();
  ASSERT_FALSE(line.empty()) << "no progress line in " << seconds << " s";
  EXPECT_GE(terminal.firstByteAfter(start), 950ms) << "drawn in the first second";
  ASSERT_EQ(line.back(), '\n') << line;
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  const std::vector<std::string> texts = drawings(line.substr(0, line.size() - 1));
  ASSERT_GE(texts.size(), 2u) << line;
  EXPECT_LE(texts.size(), static_cast<std::size_t>(seconds * 10) + 1) << line;
  int before = 0;
  for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
    EXPECT_EQ(shapeOf(texts[i]), "# U of # U (#%), # U/s, #:# left") << texts[i];
    EXPECT_NE(texts[i].find(" of 4.0 MB ("), std::string::npos) << texts[i];
    EXPECT_GE(percentOf(texts[i]), before) << texts[i];
    before = percentOf(texts[i]);
  }
  EXPECT_EQ(shapeOf(texts.back()), "# U of # U (#%), # U/s, in #:#") << texts.back();
  EXPECT_EQ(texts.back().rfind("4.0 MB of 4.0 MB (100%), ", 0), 0u) << texts.back();
}

// Records typed for `forSeconds`, 100 kB every 100 ms, and then `rest`.
void typeSlowly(Program& program, double forSeconds, const std::string& rest) {
  const std::string chunk = records(1000);
  for (int i = 0; i < forSeconds * 10; ++i) {
    program.type(chunk);
    std::this_thread::sleep_for(100ms);
  }
  program.type(rest);
  program.closeInput();
}

TEST_F(ProgressTest, AFailureStandsOnALineOfItsOwn) {
  RawTerminal terminal;
  Program program({.arguments = {"--progress", "-", "out.txt", "1", "10"},
                   .folder = dir_,
                   .input = Stream::pipe(),
                   .errors = Stream::descriptor(terminal.slave())});
  typeSlowly(program, 1.5, std::string(40000, 'x'));  // a record too long: failure 5
  ASSERT_EQ(program.wait(), 1);
  const std::string all = terminal.all();
  const std::size_t lineEnd = all.find('\n');
  ASSERT_NE(lineEnd, std::string::npos) << all;
  const std::vector<std::string> texts = drawings(all.substr(0, lineEnd));
  ASSERT_GE(texts.size(), 2u) << all;
  // The size of a pipe is not known: the bytes and the rate only.
  EXPECT_EQ(shapeOf(texts.front()), "# U, # U/s") << all;
  EXPECT_EQ(shapeOf(texts.back()), "stopped at # U, # U/s, after #:#") << all;
  const std::string after = all.substr(lineEnd + 1);
  EXPECT_EQ(after.rfind("varnok: ", 0), 0u) << all;
  EXPECT_NE(after.find("(error 5)\n"), std::string::npos) << all;
  EXPECT_EQ(after.find('\r'), std::string::npos) << all;
}

// A copy a signal ends says so on its last line, and the summary follows it.
TEST_F(ProgressTest, AStoppedCopyDoesNotLookFinished) {
  RawTerminal terminal;
  Program program({.arguments = {"--progress", "--summary", "-", "out.txt", "1", "10"},
                   .folder = dir_,
                   .environment = {"ASAN_OPTIONS=detect_leaks=0"},
                   .input = Stream::pipe(),
                   .errors = Stream::descriptor(terminal.slave())});
  for (int i = 0; i < 15; ++i) {
    program.type(records(1000));
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(program.stop(SIGTERM), 128 + SIGTERM);
  const std::string all = terminal.all();
  const std::size_t lineEnd = all.find('\n');
  ASSERT_NE(lineEnd, std::string::npos) << all;
  const std::vector<std::string> texts = drawings(all.substr(0, lineEnd));
  ASSERT_GE(texts.size(), 2u) << all;
  EXPECT_EQ(shapeOf(texts.back()), "stopped at # U, # U/s, after #:#") << all;
  EXPECT_EQ(texts.back().rfind("stopped at 1.5 MB, ", 0), 0u) << all;
  EXPECT_EQ(all.substr(lineEnd + 1),
            " RECORDS IN       :  15000\n RECORDS OUT      :  15000\n RECORDS DROPPED  :  0\n");
}

// A pipe that gives 20 records a second: never 1024 records between the
// loop's polls, and yet the line comes after the first second, as from a file.
TEST_F(ProgressTest, ASlowPipeShowsItsLineFromTheFirstSecond) {
  RawTerminal terminal;
  const Clock::time_point start = Clock::now();
  Program program({.arguments = {"--progress", "-", "out.txt", "1", "10"},
                   .folder = dir_,
                   .input = Stream::pipe(),
                   .errors = Stream::descriptor(terminal.slave())});
  for (int i = 0; i < 50; ++i) {
    program.type(records(1));
    std::this_thread::sleep_for(50ms);
  }
  program.closeInput();
  ASSERT_EQ(program.wait(), 0);
  const std::string all = terminal.all();
  ASSERT_FALSE(all.empty()) << "no progress line";
  EXPECT_GE(terminal.firstByteAfter(start), 950ms);
  EXPECT_LE(terminal.firstByteAfter(start), 1500ms);
  ASSERT_EQ(all.find('\n'), all.size() - 1) << all;
  const std::vector<std::string> texts = drawings(all.substr(0, all.size() - 1));
  EXPECT_GE(texts.size(), 10u) << all;
  EXPECT_EQ(texts.back().rfind("5.0 kB, ", 0), 0u) << texts.back();
  EXPECT_EQ(shapeOf(texts.back()), "# U, # U/s, in #:#") << texts.back();
}

// At 40 columns every drawing, its blanks included, stays within 39, so that
// none wraps; after the terminal grows (SIGWINCH) the line has room again.
// A file that grows under the copy shows the bytes and the rate only once
// more is read than it held at the start.
TEST_F(ProgressTest, TheLineFitsTheTerminalAndAFileThatGrows) {
  write("in.txt", records(40000));  // 4 MB at the start, 5 MB in all
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  RawTerminal terminal;
  terminal.resize(40);
  Program program({.arguments = {"--progress", "in.txt", "-", "1", "10"},
                   .folder = dir_,
                   .output = Stream::descriptor(out[1]),
                   .errors = Stream::descriptor(terminal.slave())});
  ::close(out[1]);
  const Clock::time_point start = Clock::now();
  bool resized = false;
  bool appended = false;
  const std::string more = records(10000);
  char buffer[64 * 1024];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    // Once it writes, the program has the file open and its size taken.
    if (!appended) {
      std::ofstream(dir_ / "in.txt", std::ios::binary | std::ios::app) << more;
      appended = true;
    }
    std::this_thread::sleep_for(30ms);
    if (!resized && Clock::now() - start > 1300ms) {
      terminal.resize(80);
      ::kill(program.pid(), SIGWINCH);
      resized = true;
    }
  }
  ::close(out[0]);
  ASSERT_EQ(program.wait(), 0);
  const std::string all = terminal.all();
  const std::vector<std::string> texts = drawings(all.substr(0, all.size() - 1));
  ASSERT_GE(texts.size(), 5u) << all;
  EXPECT_LE(texts.front().size(), 39u) << "drawn at 40 columns: " << texts.front();
  bool narrow = true, wide = false, grown = false;
  for (const std::string& text : texts) {
    const std::string shape = shapeOf(text);
    if (narrow && text.size() > 39) narrow = false;
    if (narrow) {
      EXPECT_TRUE(shape == "# U of # U (#%), # U/s" || shape == "# U, # U/s, in #:#" ||
                  shape == "# U, # U/s")
          << text;
    } else {
      wide = wide || shape == "# U of # U (#%), # U/s, #:# left";
    }
    if (shape.rfind("# U, # U/s", 0) == 0) grown = true;
    if (grown) {
      EXPECT_EQ(shape.find(" of "), std::string::npos) << text;
    }
  }
  EXPECT_TRUE(wide) << "no line with its time left after the terminal grew:\n" << all;
  EXPECT_TRUE(grown) << all;
  EXPECT_EQ(texts.back().rfind("5.0 MB, ", 0), 0u) << texts.back();
}

TEST_F(ProgressTest, NothingWhenStandardErrorIsNoTerminalOrTheCopyIsShort) {
  {
    Program program({.arguments = {"--progress", "-", "out.txt", "1", "10"},
                     .folder = dir_,
                     .input = Stream::pipe(),
                     .errors = Stream::file("errors")});
    typeSlowly(program, 1.5, "");
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(slurp(dir_ / "errors"), "");
    EXPECT_EQ(fs::file_size(dir_ / "out.txt"), 15000u * 90);
  }
  {
    // A few megabytes from a file: over before the first second, so no line.
    write("in.txt", records(50000));
    RawTerminal terminal;
    Program program({.arguments = {"--progress", "--summary", "in.txt", "out.txt", "1", "10"},
                     .folder = dir_,
                     .errors = Stream::descriptor(terminal.slave())});
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(terminal.all(),
              " RECORDS IN       :  50000\n"
              " RECORDS OUT      :  50000\n"
              " RECORDS DROPPED  :  0\n");
  }
}

}  // namespace
