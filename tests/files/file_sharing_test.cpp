// A run among its neighbours, at the level of its files: files without a size,
// other runs holding the same files, an output written into by something else
// before the copy starts, the program's own streams as outputs.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "base/failure.hpp"
#include "files/own_streams.hpp"
#include "files/sequential_file.hpp"
#include "support/temporary_folder.hpp"
#include "support/text_files.hpp"

namespace varnok {
namespace {

using varnok::testing::slurp;
using varnok::testing::spit;

Failure failureOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const Failure& failure) {
    return failure;
  }
  return Failure{0};
}

std::string allRecords(SequentialFile& input) {
  std::string seen;
  while (!input.atEnd()) seen += std::string(input.readRecord()) + "|";
  return seen;
}

class FileSharingTest : public ::testing::Test {
 protected:
  varnok::testing::WorkingFolder folder_{"sharing"};
};

TEST_F(FileSharingTest, AFileThatReportsNoSizeIsReadToItsEnd) {
  for (const char* name : {"/proc/version", "/proc/filesystems", "/proc/sys/kernel/hostname"}) {
    struct stat info;
    ASSERT_EQ(::stat(name, &info), 0);
    ASSERT_EQ(info.st_size, 0) << name << " is a file the system says nothing of";
    std::ifstream stream(name, std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(stream)), {});
    ASSERT_FALSE(expected.empty());
    SequentialFile input;
    input.openForReading(name, nullptr);
    // No CR in these: the whole text is one record.
    EXPECT_EQ(allRecords(input), expected + "|") << name;
  }
  // The same as standard input (varnok - out 1 5 < /proc/version).
  {
    std::ifstream stream("/proc/version", std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(stream)), {});
    const int saved = ::dup(STDIN_FILENO);
    const int pseudo = ::open("/proc/version", O_RDONLY);
    ::dup2(pseudo, STDIN_FILENO);
    SequentialFile input;
    input.openStandardInput();
    const std::string seen = allRecords(input);
    input.close();
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    ::close(pseudo);
    EXPECT_EQ(seen, expected + "|");
  }
  // And so does an empty regular file: no records, no failure.
  spit("empty.txt", "");
  SequentialFile input;
  input.openForReading("empty.txt", nullptr);
  EXPECT_EQ(allRecords(input), "");
}

// Cut short by someone else between two reads, the input fails with 57 where
// it ends below the size it had when the reading began: at what was read so
// far as below it. Cut before the first read, it is read to its new end; and
// a file that says it holds more than it yields (sysfs says 4096) is read to
// the end of what it yields.
TEST_F(FileSharingTest, AnInputCutShortUnderTheCopyFailsWith57) {
  std::string data;
  for (int i = 0; data.size() < 600 * 1024; ++i) data += "record " + std::to_string(i) + "\r\n";
  for (const off_t cutBelowRead : {0, 1, 4096}) {
    spit("in.txt", data);
    SequentialFile input;
    input.openForReading("in.txt", nullptr);
    ASSERT_EQ(input.readRecord(), "record 0");
    const off_t read = static_cast<off_t>(input.unreadInput().size()) + 10;  // and the first record
    ASSERT_EQ(::truncate("in.txt", read - cutBelowRead), 0);
    const Failure failure = failureOf([&] {
      while (!input.atEnd()) input.readRecord();
    });
    EXPECT_EQ(failure.failureNumber, 57) << "cut " << cutBelowRead << " bytes below what was read";
  }

  spit("in.txt", data);
  SequentialFile input;
  input.openForReading("in.txt", nullptr);
  ASSERT_EQ(::truncate("in.txt", 20), 0);
  EXPECT_EQ(allRecords(input), "record 0|record 1|");

  const char* const sysfs = "/sys/devices/system/cpu/online";
  struct stat info;
  if (::stat(sysfs, &info) == 0) {
    std::ifstream stream(sysfs, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(stream)), {});
    ASSERT_LT(static_cast<off_t>(text.size()), info.st_size) << sysfs << " says what it holds";
    SequentialFile pseudo;
    pseudo.openForReading(sysfs, nullptr);
    EXPECT_EQ(allRecords(pseudo), text + "|");
  }
}

TEST_F(FileSharingTest, TheOutputIsEmptiedAsItIsWhenTheCopyStarts) {
  spit("in.txt", "a\r\n");
  SequentialFile input, output;
  input.openForReading("in.txt", nullptr);
  output.openForWriting("out.txt", input, OwnStreams{}, nullptr);  // new, so empty at the open
  // Something else writes into it before the go-ahead.
  spit("out.txt", "earlier run's records\r\nmore\r\n");
  output.beginWriting();
  output.writeRecord("a");
  closeAllFiles(input, output);
  EXPECT_EQ(slurp("out.txt"), "a\r\n");
}

TEST_F(FileSharingTest, AFileLockedByAnotherRunIsRefusedWith70AndUntouched) {
  spit("in.txt", "a\r\n");
  spit("taken.txt", "theirs\r\n");
  SequentialFile input;
  input.openForReading("in.txt", nullptr);

  // Another run writes taken.txt: neither written nor read by this one.
  const int other = ::open("taken.txt", O_RDWR);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  SequentialFile output, reader;
  const Failure writing =
      failureOf([&] { output.openForWriting("taken.txt", input, OwnStreams{}, nullptr); });
  EXPECT_EQ(writing.failureNumber, 70);
  EXPECT_EQ(writing.systemError, EWOULDBLOCK);
  EXPECT_FALSE(output.isOpen());
  EXPECT_EQ(failureOf([&] { reader.openForReading("taken.txt", nullptr); }).failureNumber, 70);
  EXPECT_EQ(slurp("taken.txt"), "theirs\r\n");
  ::close(other);

  // Another run reads in.txt: it may be read by this one too, not written.
  const int sharing = ::open("in.txt", O_RDONLY);
  ASSERT_EQ(::flock(sharing, LOCK_SH | LOCK_NB), 0);
  SequentialFile second;
  EXPECT_EQ(failureOf([&] { second.openForReading("in.txt", nullptr); }).failureNumber, 0);
  SequentialFile none, writer;
  EXPECT_EQ(failureOf([&] {
              writer.openForWriting("in.txt", none, OwnStreams{}, nullptr);
            }).failureNumber,
            70);
  ::close(sharing);
}

// Both kinds, flock and the POSIX record locks others take with lockf or
// fcntl (asked here through a description of their own, which such locks meet
// as another program's would).
TEST_F(FileSharingTest, ARunHoldsItsLocksFromTheOpenToTheClose) {
  spit("in.txt", "a\r\n");
  SequentialFile input, output;
  input.openForReading("in.txt", nullptr);
  output.openForWriting("out.txt", input, OwnStreams{}, nullptr);
  output.beginWriting();  // so that the close keeps the file, to be looked at
  const auto lockable = [](const char* name, bool exclusive) {
    const int fd = ::open(name, O_RDWR);
    const bool flockable = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
    struct flock whole {};
    whole.l_type = exclusive ? F_WRLCK : F_RDLCK;
    whole.l_whence = SEEK_SET;
    const bool recordLockable = ::fcntl(fd, F_OFD_GETLK, &whole) == 0 && whole.l_type == F_UNLCK;
    ::close(fd);
    return std::string(flockable ? "flock" : "-") + "/" + (recordLockable ? "record" : "-");
  };
  EXPECT_EQ(lockable("out.txt", false), "-/-");
  EXPECT_EQ(lockable("in.txt", false), "flock/record");
  EXPECT_EQ(lockable("in.txt", true), "-/-");
  // A second reader shares the input.
  SequentialFile second;
  second.openForReading("in.txt", nullptr);
  EXPECT_EQ(allRecords(second), "a|");
  EXPECT_EQ(allRecords(input), "a|");
  second.close();
  closeAllFiles(input, output);
  EXPECT_EQ(lockable("out.txt", true), "flock/record");
  EXPECT_EQ(lockable("in.txt", true), "flock/record");
}

TEST_F(FileSharingTest, NoOutputOnTheProgramsOwnStreams) {
  spit("in.txt", "a\r\n");
  spit("keys.log", "");
  spit("errors.log", "");
  spit("screen.log", "");
  ::mkdir("sub", 0700);
  spit("sub/errors.log", "");
  // The streams as a run started with < keys.log > screen.log 2> errors.log
  // finds them; a character device stands for the terminal drawn on.
  const int saved[] = {::dup(STDIN_FILENO), ::dup(STDOUT_FILENO), ::dup(STDERR_FILENO)};
  const int opened[] = {::open("keys.log", O_RDONLY), ::open("screen.log", O_WRONLY),
                        ::open("sub/errors.log", O_WRONLY)};
  for (int fd = 0; fd < 3; ++fd) ::dup2(opened[fd], fd);
  const int terminal = ::open("/dev/zero", O_WRONLY);
  struct Case {
    bool standardOutput;
    bool terminal;
    const char* name;
    int failureNumber;
    OwnStream stream;
  };
  std::string results;
  for (const Case& c : {
           Case{true, false, "keys.log", 55, OwnStream::standardInput},
           Case{false, false, "/dev/stdin", 55, OwnStream::standardInput},
           Case{true, false, "screen.log", 55, OwnStream::standardOutput},
           Case{false, false, "screen.log", 0, OwnStream::none},
           Case{true, false, "sub/errors.log", 55, OwnStream::standardError},
           Case{false, false, "sub\\errors.log", 55, OwnStream::standardError},
           Case{false, false, "SUB/errors.log", 55, OwnStream::standardError},
           Case{true, false, "/dev/stderr", 55, OwnStream::standardError},
           Case{true, true, "/dev/zero", 55, OwnStream::terminal},
           Case{true, false, "/dev/zero", 0, OwnStream::none},
           Case{true, true, "/dev/null", 0, OwnStream::none},
           Case{true, true, "in.txt", 55, OwnStream::none},
           Case{true, true, "other.txt", 0, OwnStream::none},
       }) {
    const OwnStreams own(
        {.standardOutput = c.standardOutput, .terminalFd = c.terminal ? terminal : -1});
    SequentialFile input, output;
    input.openForReading("in.txt", nullptr);
    const Failure got = failureOf([&] { output.openForWriting(c.name, input, own, nullptr); });
    if (got.failureNumber != c.failureNumber || got.ownStream != c.stream) {
      results += std::string(c.name) + (c.standardOutput ? " (screen on stdout)" : "") +
                 (c.terminal ? " (a terminal)" : "") + ": " + std::to_string(got.failureNumber) +
                 ", stream " + std::to_string(static_cast<int>(got.ownStream)) + "\n";
    }
  }
  for (int fd = 0; fd < 3; ++fd) {
    ::dup2(saved[fd], fd);
    ::close(saved[fd]);
    ::close(opened[fd]);
  }
  ::close(terminal);
  EXPECT_EQ(results, "");
  EXPECT_EQ(slurp("screen.log"), "");
  EXPECT_EQ(slurp("sub/errors.log"), "");
}

}  // namespace
}  // namespace varnok
