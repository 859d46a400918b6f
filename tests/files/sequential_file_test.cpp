#include "files/sequential_file.hpp"
#include "files/errno_failures.hpp"
#include "support/temporary_folder.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

#include "base/failure.hpp"
#include "files/file_names.hpp"

#include "support/text_files.hpp"

namespace varnok {
namespace {

namespace fs = std::filesystem;

using varnok::testing::slurp;
using varnok::testing::spit;

// The failure number `step` raises, or 0.
int failureOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const Failure& failure) {
    return failure.failureNumber;
  }
  return 0;
}

// Runs `step` in a child process as an unprivileged user (root passes every
// permission check), giving the failure number it raised.
int failureAsNobody(const std::function<void()>& step) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(250);
    ::_exit(failureOf(step));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SequentialFileTest : public ::testing::Test {
 protected:
  // Open to all: some cases run as another user.
  void SetUp() override { ::chmod(folder_.path().c_str(), 0777); }
  varnok::testing::WorkingFolder folder_{"files"};
};

TEST_F(SequentialFileTest, CopiesRecordsWithCrLf) {
  spit("in.txt", "one\ntwo\r\n\r\nlast");
  SequentialFile input, output;
  input.openForReading("in.txt", nullptr);
  output.openForWriting("out.txt", input, OwnStreams{}, nullptr);
  while (!input.atEnd()) output.writeRecord(input.readRecord(), "!");
  closeAllFiles(input, output);
  EXPECT_EQ(slurp("out.txt"), "one\ntwo!\r\n!\r\nlast!\r\n");
}

TEST_F(SequentialFileTest, OpenFailuresHaveTheirNumbers) {
  fs::create_directory("sub");
  spit("sub/data", "x");
  SequentialFile none;
  struct Case {
    const char* name;
    bool forWriting;
    int failureNumber;
  };
  for (const Case& c :
       {Case{"", false, 52}, Case{"", true, 52}, Case{"missing", false, 53},
        Case{"nodir/file", false, 76}, Case{"nodir/file", true, 76}, Case{"a*b", false, 64},
        Case{"a?b", true, 64}, Case{"a,b", false, 64}, Case{"a\x01", false, 64},
        Case{"x:file", false, 68}, Case{"PIPE:", false, 68}, Case{"pipe:", true, 68},
        Case{"sub", false, 75}, Case{"sub", true, 75}, Case{"sub/data/x", true, 76}}) {
    SequentialFile file;
    const int got = failureOf([&] {
      if (c.forWriting) {
        file.openForWriting(c.name, none, OwnStreams{}, nullptr);
      } else {
        file.openForReading(c.name, nullptr);
      }
    });
    EXPECT_EQ(got, c.failureNumber)
        << "'" << c.name << "' for " << (c.forWriting ? "writing" : "reading");
    EXPECT_FALSE(file.isOpen());
  }
}

TEST_F(SequentialFileTest, ReadOnlyFileAndTooManyFiles) {
  spit("locked", "keep");
  ::chmod("locked", 0444);
  SequentialFile none;
  EXPECT_EQ(failureAsNobody([&] {
              SequentialFile file;
              file.openForWriting("locked", none, OwnStreams{}, nullptr);
            }),
            75);
  EXPECT_EQ(slurp("locked"), "keep");
  const pid_t child = ::fork();
  if (child == 0) {
    // UBSan checks a virtual call the first time it meets its type, and the
    // check takes descriptors of its own; libc++'s std::function makes such
    // calls, on the way to the open too. A first open, with descriptors to
    // spare, meets them all.
    std::string name = "first";
    const std::function<void()> openOutput = [&] {
      SequentialFile file;
      file.openForWriting(name, none, OwnStreams{}, nullptr);
    };
    if (failureOf(openOutput) != 0) ::_exit(1);
    name = "new";
    rlimit limit{3, 3};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ::_exit(failureOf(openOutput));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 67);
}

TEST_F(SequentialFileTest, TheInputReachedAnotherWayIsRefusedAndUntouched) {
  spit("in.txt", "precious\r\n");
  fs::create_symlink("in.txt", "link.txt");
  fs::create_hard_link("in.txt", "hard.txt");
  SequentialFile input;
  input.openForReading("in.txt", nullptr);
  for (const char* other : {"link.txt", "hard.txt", "IN.TXT", "./in.txt", ".\\in.txt"}) {
    SequentialFile output;
    EXPECT_EQ(failureOf([&] { output.openForWriting(other, input, OwnStreams{}, nullptr); }), 55)
        << other;
    EXPECT_EQ(slurp("in.txt"), "precious\r\n") << other;
  }
}

TEST_F(SequentialFileTest, NamesMatchWithoutLetterCase) {
  fs::create_directory("Data");
  spit("Data/Input.TXT", "r\r\n");
  spit("Data/input.txt", "exact\r\n");
  SequentialFile file;
  file.openForReading("DATA\\INPUT.txt", nullptr);
  EXPECT_EQ(file.readRecord(), "r");  // the first match in byte order
  file.close();
  file.openForReading("data/input.txt", nullptr);
  EXPECT_EQ(file.readRecord(), "exact");  // the typed spelling wins where it exists
  SequentialFile output;
  output.openForWriting("data/NEW.txt", file, OwnStreams{}, nullptr);
  output.beginWriting();  // so that the close keeps the file
  output.close();
  EXPECT_TRUE(fs::exists("Data/NEW.txt"));
}

// A command-line name is the Linux name the shell gave: every byte but NUL
// and `/` is part of a component (the dialogue's bad characters, a
// backslash, device words and drive letters included), and letter case is
// exact, in the folders as in the last component. The checks against the
// input hold all the same.
TEST_F(SequentialFileTest, ExactNamesAreTakenByteForByte) {
  for (const char* name : {"sales,2026.txt", "export_2026-01-03T10:00.txt", "report[1].txt",
                           "a+b.txt", "x=1.txt", "say \"hi\";|<>*?.txt", "a\\b.txt", "KYBD:", "C:x",
                           "\x01"
                           "bell"}) {
    SequentialFile none, output, input;
    output.openForWriting(name, none, OwnStreams{}, nullptr, RecordEnd::crLf, NameRules::exact);
    output.writeRecord(name);
    output.close();
    EXPECT_EQ(slurp(name), std::string(name) + "\r\n") << name;
    input.openForReading(name, nullptr, LineEnds::crOrCrLf, NameRules::exact);
    EXPECT_EQ(input.readRecord(), name);
  }
  EXPECT_FALSE(fs::exists("a/b.txt"));

  spit("data.txt", "lower\r\n");
  spit("DATA.txt", "upper\r\n");
  fs::create_directory("Exports");
  const struct {
    const char* input;
    const char* output;
    int failure;
  } cases[] = {
      {"Data.txt", "out.txt", 53},  // no such file, whatever is spelt otherwise
      {"EXPORTS/../data.txt", "out.txt", 76},
      {"data.txt", "exports/o.txt", 76},  // not written into Exports
      {"data.txt", "DATA.txt", 0},        // another file, not the input
      {"data.txt", "./data.txt", 55},
      {"data.txt", "Exports/../data.txt", 55},
  };
  for (const auto& c : cases) {
    SequentialFile input, output;
    const int failure = failureOf([&] {
      input.openForReading(c.input, nullptr, LineEnds::crOrCrLf, NameRules::exact);
      output.openForWriting(c.output, input, OwnStreams{}, nullptr, RecordEnd::crLf,
                            NameRules::exact);
    });
    EXPECT_EQ(failure, c.failure) << c.input << " to " << c.output;
  }
  EXPECT_TRUE(fs::is_empty("Exports"));
  EXPECT_EQ(slurp("data.txt"), "lower\r\n");
}

// In a large folder the spellings of a name with few letters are looked up
// rather than the folder read: the same entries must come out, and the same
// refusal; a name with many letters still reads the folder.
TEST_F(SequentialFileTest, NamesMatchWithoutLetterCaseInALargeFolder) {
  fs::create_directory("Data");
  for (int i = 0; i < 5000; ++i) spit("Data/filler" + std::to_string(i), "");
  spit("Data/Ab.TXT", "r\r\n");
  spit("Data/ab.txt", "exact\r\n");
  spit("Data/Zz", "z\r\n");
  spit("Data/LongerName.txt", "long\r\n");
  SequentialFile file;
  for (const auto& [typed, record] : {std::pair{"DATA\\AB.txt", "r"},
                                      {"data/aB.TXT", "r"},
                                      {"data/zZ", "z"},
                                      {"data/ab.txt", "exact"},
                                      {"data/longername.TXT", "long"}}) {
    file.openForReading(typed, nullptr);
    EXPECT_EQ(file.readRecord(), record) << typed;  // the first match in byte order
    file.close();
  }
  file.openForReading("data/AB.txt", nullptr);
  SequentialFile output;
  EXPECT_EQ(failureOf([&] { output.openForWriting("data/AB.TXT", file, OwnStreams{}, nullptr); }),
            55);
  output.openForWriting("data/NEW.txt", file, OwnStreams{}, nullptr);
  output.beginWriting();  // so that the close keeps the file
  output.close();
  EXPECT_TRUE(fs::exists("Data/NEW.txt"));
  EXPECT_EQ(slurp("Data/Ab.TXT"), "r\r\n");
}

// A folder that may be searched but not read gives no match in other letter
// case, large or small, as its entries cannot be listed; the exact spelling
// still opens.
TEST_F(SequentialFileTest, AFolderThatCannotBeReadMatchesNoOtherLetterCase) {
  fs::create_directory("Data");
  for (int i = 0; i < 5000; ++i) spit("Data/filler" + std::to_string(i), "");
  spit("Data/Ab.TXT", "r\r\n");
  ::chmod("Data", 0711);
  EXPECT_EQ(failureAsNobody([] {
              SequentialFile file;
              file.openForReading("Data/ab.txt", nullptr);
            }),
            53);
  EXPECT_EQ(failureAsNobody([] {
              SequentialFile file;
              file.openForReading("Data/Ab.TXT", nullptr);
            }),
            0);
}

// A close before the writing begins removes the file the open made, and only
// it: found through the folder it was made in (renamed since or not), the
// same file, still empty. A file put in its place, one written into by
// another program, and one that was there before the open all stay.
TEST_F(SequentialFileTest, AFileMadeForNothingIsRemovedAndOnlyIt) {
  spit("in.txt", "r\r\n");
  spit("there.txt", "theirs\r\n");
  fs::create_directory("folder");
  SequentialFile input;
  input.openForReading("in.txt", nullptr);
  const struct {
    const char* name;
    std::function<void()> meanwhile;
    const char* left;   // the name to look at after the close
    const char* holds;  // what it holds then, nullptr: no such file
  } cases[] = {
      {"made.txt", [] {}, "made.txt", nullptr},
      {"folder/made.txt", [] { fs::rename("folder", "moved"); }, "moved/made.txt", nullptr},
      {"replaced.txt",
       [] {
         spit("other.txt", "other\r\n");
         fs::rename("other.txt", "replaced.txt");
       },
       "replaced.txt", "other\r\n"},
      {"written.txt", [] { spit("written.txt", "someone\r\n"); }, "written.txt", "someone\r\n"},
      {"there.txt", [] {}, "there.txt", "theirs\r\n"},
  };
  for (const auto& c : cases) {
    SequentialFile output;
    output.openForWriting(c.name, input, OwnStreams{}, nullptr);
    c.meanwhile();
    output.close();
    EXPECT_EQ(fs::exists(c.left), c.holds != nullptr) << c.name;
    if (c.holds != nullptr) {
      EXPECT_EQ(slurp(c.left), c.holds) << c.name;
    }
  }
  SequentialFile begun;
  begun.openForWriting("begun.txt", input, OwnStreams{}, nullptr);
  begun.beginWriting();
  begun.close();
  EXPECT_TRUE(fs::exists("begun.txt"));
}

TEST_F(SequentialFileTest, ExistingOutputIsEmptiedOnlyWhenWritingBegins) {
  spit("in.txt", "a\r\n");
  spit("out.txt", "old contents that must go");
  SequentialFile input, output;
  input.openForReading("in.txt", nullptr);
  output.openForWriting("out.txt", input, OwnStreams{}, nullptr);
  output.close();
  EXPECT_EQ(slurp("out.txt"), "old contents that must go");  // a quit before the copy
  output.openForWriting("out.txt", input, OwnStreams{}, nullptr);
  output.beginWriting();
  output.writeRecord("new");
  output.close();
  EXPECT_EQ(slurp("out.txt"), "new\r\n");
}

TEST_F(SequentialFileTest, AnOutputNameIsNeverMatchedWithoutCaseToAnotherFile) {
  spit("in.txt", "a\r\n");
  spit("Report.txt", "keep me");
  SequentialFile input, output;
  input.openForReading("in.txt", nullptr);
  output.openForWriting("report.txt", input, OwnStreams{}, nullptr);
  output.beginWriting();
  output.writeRecord("x");
  output.close();
  EXPECT_EQ(slurp("Report.txt"), "keep me");
  EXPECT_EQ(slurp("report.txt"), "x\r\n");
}

TEST_F(SequentialFileTest, FullDiskIsReportedOnceAtTheFlush) {
  SequentialFile none, output;
  output.openForWriting("/dev/full", none, OwnStreams{}, nullptr);
  output.writeRecord("abc");
  EXPECT_EQ(failureOf([&] { output.close(); }), 61);
  EXPECT_FALSE(output.isOpen());
  EXPECT_EQ(failureOf([&] { output.close(); }), 0);

  SequentialFile big;
  big.openForWriting("/dev/full", none, OwnStreams{}, nullptr);
  const std::string record(1000, 'x');
  const int got = failureOf([&] {
    for (int i = 0; i < 1000; ++i) big.writeRecord(record);
  });
  EXPECT_EQ(got, 61);
  EXPECT_EQ(failureOf([&] { big.close(); }), 0);  // the failed bytes were dropped
}

// A long output, past the point where its buffers have grown: the write that
// reaches a file size limit fails while the next buffer waits behind it. The
// failure is the full disk, once, and the file is cut back to whole records.
TEST_F(SequentialFileTest, ALongOutputThatFailsKeepsWholeRecords) {
  const auto record = [](int i) {
    return std::string(static_cast<std::size_t>(40 + i % 70), static_cast<char>('a' + i % 26)) +
           std::to_string(i);
  };
  constexpr rlim_t kLimit = 9'000'000;
  const pid_t child = ::fork();
  if (child == 0) {
    // In a child of its own: the limit and the signal it raises stay there.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kLimit, kLimit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(250);
    SequentialFile none, output;
    output.openForWriting("out.txt", none, OwnStreams{}, nullptr);
    output.beginWriting();
    const int failed = failureOf([&] {
      for (int i = 0; i < 400000; ++i) output.writeRecord(record(i));
    });
    ::_exit(failed == 61 && failureOf([&] { output.close(); }) == 0 ? 0 : 251);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string written = slurp("out.txt");
  EXPECT_GT(written.size(), 4u << 20) << "the buffers never grew";
  EXPECT_LE(written.size(), kLimit);
  std::string expected;
  for (int i = 0; expected.size() < written.size(); ++i) expected += record(i) + "\r\n";
  EXPECT_TRUE(written == expected) << written.size() << " bytes, not whole records";
}

TEST_F(SequentialFileTest, ReadsFromAFifo) {
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  const pid_t writer = ::fork();
  if (writer == 0) {
    const int fd = ::open("fifo", O_WRONLY);
    const std::string bytes = "a\r\nb\r\n";
    ssize_t ignored = ::write(fd, bytes.data(), bytes.size());
    (void)ignored;
    ::_exit(0);
  }
  SequentialFile input;
  input.openForReading("fifo", nullptr);
  std::string seen;
  while (!input.atEnd()) seen += std::string(input.readRecord()) + "|";
  ::waitpid(writer, nullptr, 0);
  EXPECT_EQ(seen, "a|b|");
}

TEST(FailureNumbers, ErrnoMapping) {
  EXPECT_EQ(openFailure(EROFS, true), 70);
  EXPECT_EQ(openFailure(EACCES, true), 75);
  EXPECT_EQ(openFailure(ENOSPC, true), 67);
  EXPECT_EQ(openFailure(EIO, true), 57);
  EXPECT_EQ(transferFailure(ENOSPC), 61);
  EXPECT_EQ(transferFailure(EDQUOT), 61);
  EXPECT_EQ(transferFailure(EIO), 57);
  EXPECT_EQ(transferFailure(EROFS), 70);
}

// The command line's words tell apart what shares a number.
TEST(FailureNumbers, AnOpenFailureCarriesTheWordsOfItsCause) {
  const struct {
    int error;
    int number;
    std::string_view words;
  } cases[] = {
      {EROFS, 70, "read-only file system"},
      {ETXTBSY, 70, "permission denied"},
      {EWOULDBLOCK, 70, "locked by another program"},
      {EISDIR, 75, "is a folder"},
      {EACCES, 75, "permission denied"},
      {EPERM, 75, "no access"},
  };
  for (const auto& c : cases) {
    const Failure failure = openFailed(c.error, true);
    EXPECT_EQ(failure.failureNumber, c.number) << c.error;
    EXPECT_EQ(failureWords(failure), c.words) << c.error;
  }
}

}  // namespace
}  // namespace varnok
