// The program among its neighbours, run as users run it: files the system
// gives no size, its own standard streams named as the output, a second run on
// the same files, names that would talk to the terminal, a reader that leaves,
// a summary with nowhere to go. Every case checks the input is untouched and
// the output holds whole records.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/headless_run.hpp"
#include "support/program.hpp"
#include "support/reference_rules.hpp"
#include "support/temporary_folder.hpp"
#include "support/text_files.hpp"

namespace {

namespace fs = std::filesystem;

using varnok::testing::Exit;
using varnok::testing::Program;
using varnok::testing::runHeadless;
using varnok::testing::slurp;
using varnok::testing::Stream;
using varnok::testing::typedHeadless;

constexpr const char* kInput = "abcdefghij\r\n12345\r\nxyz0123456789\r\n";

bool printableLines(const std::string& text) {
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    if (c != '\n' && (c < 0x20 || c == 0x7F)) return false;
  }
  return true;
}

// What another program holds on a file, until it is destroyed: a POSIX
// record lock on the whole file, exclusive as lockf(3) (and Python's
// fcntl.lockf) takes it or shared through fcntl, or a lease as file servers
// take them (a read lease, broken by a writer; a write lease, by anyone).
enum class Hold { exclusiveLock, sharedLock, readLease, writeLease };

class HeldByAnotherProgram {
 public:
  HeldByAnotherProgram(const fs::path& path, Hold hold) {
    int ready[2];
    int release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    if (::pipe2(release, O_CLOEXEC) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    const std::string name = path.string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      // The lease's break is told by a signal that would end the holder.
      ::signal(SIGIO, SIG_IGN);
      const bool reading = hold == Hold::sharedLock || hold == Hold::readLease;
      const int fd = ::open(name.c_str(), reading ? O_RDONLY : O_RDWR);
      struct flock shared {};
      shared.l_type = F_RDLCK;
      shared.l_whence = SEEK_SET;
      bool held = false;
      if (fd >= 0) {
        switch (hold) {
          case Hold::exclusiveLock:
            held = ::lockf(fd, F_TLOCK, 0) == 0;
            break;
          case Hold::sharedLock:
            held = ::fcntl(fd, F_SETLK, &shared) == 0;
            break;
          case Hold::readLease:
            held = ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
            break;
          case Hold::writeLease:
            held = ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
            break;
        }
      }
      const char answer = held ? 'y' : 'n';
      if (::write(ready[1], &answer, 1) == 1) {
        char any;
        while (::read(release[0], &any, 1) > 0) {
        }
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char answer = 'n';
    if (pid_ > 0 && ::read(ready[0], &answer, 1) != 1) answer = 'n';
    ::close(ready[0]);
    held_ = answer == 'y';
    release_ = release[1];
  }
  ~HeldByAnotherProgram() {
    if (release_ >= 0) ::close(release_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  HeldByAnotherProgram(const HeldByAnotherProgram&) = delete;
  HeldByAnotherProgram& operator=(const HeldByAnotherProgram&) = delete;
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

class NeighboursTest : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(dir_ / "in.txt", std::ios::binary) << kInput; }
  void TearDown() override { EXPECT_EQ(slurp(dir_ / "in.txt"), kInput) << "the input changed"; }

  struct Copy {
    Exit status;
    std::string errors;
  };
  Copy run(const std::vector<std::string>& arguments, Stream input = Stream::inherited(),
           Stream output = Stream::inherited(), Stream errors = Stream::file("errors")) {
    const bool errorsToFile = errors.kind == Stream::Kind::file && errors.path == "errors";
    Program program({.arguments = arguments,
                     .folder = dir_,
                     .input = std::move(input),
                     .output = std::move(output),
                     .errors = std::move(errors)});
    const Exit status = program.wait();
    return Copy{status, errorsToFile ? slurp(dir_ / "errors") : ""};
  }
  std::string expected(int begin, int end) const {
    return varnok::testing::referenceOutput(kInput, begin, end);
  }

  varnok::testing::TemporaryFolder folder_{"neighbours"};
  const fs::path& dir_ = folder_.path();
};

TEST_F(NeighboursTest, AFileThatReportsNoSizeIsCopiedWholeInEveryForm) {
  std::ifstream stream("/proc/version", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(stream)), {});
  ASSERT_GT(text.size(), 5u);
  // No CR in it: one record, its LF kept, the first five bytes cut.
  const std::string copied = text.substr(5) + "\r\n";

  ASSERT_EQ(run({"/proc/version", "named.txt", "1", "5"}).status, 0);
  EXPECT_EQ(slurp(dir_ / "named.txt"), copied);
  ASSERT_EQ(run({"-", "piped.txt", "1", "5"}, Stream::file("/proc/version")).status, 0);
  EXPECT_EQ(slurp(dir_ / "piped.txt"), copied);
  const auto dialogue = runHeadless(dir_, "/proc/version\rasked.txt\r1\r5\rn\r\r");
  ASSERT_EQ(dialogue.status, 0) << dialogue.screen;
  EXPECT_EQ(slurp(dir_ / "asked.txt"), copied);
  for (const char* name : {"/proc/cpuinfo", "/proc/self/status", "/proc/sys/kernel/hostname"}) {
    const Copy copy = run({name, "other.txt", "1", "1"});
    EXPECT_EQ(copy.status, 0) << name << ": " << copy.errors;
    EXPECT_FALSE(slurp(dir_ / "other.txt").empty()) << name;
  }
}

TEST_F(NeighboursTest, TheDialogueRefusesItsOwnStreamsAsTheOutput) {
  // Its key pipe: refused, asked again, and the keys run out (no hang on itself).
  const auto keys = runHeadless(dir_, "in.txt\r/dev/stdin\r");
  EXPECT_EQ(keys.status, 1) << keys.screen;
  EXPECT_NE(keys.screen.find("OUTPUT FILE NAME            : *Break*"), std::string::npos)
      << keys.screen;

  // The file the final screen goes to: refused; the screen is whole in it.
  const auto screen = runHeadless(dir_, "in.txt\rscreen.log\r", {.screenTo = "screen.log"});
  EXPECT_EQ(screen.status, 1);
  EXPECT_EQ(screen.screen.rfind("VARNOK  Ver. ", 0), 0u) << screen.screen;
  EXPECT_EQ(screen.screen.find("abfghij"), std::string::npos);

  // The file of its standard error.
  Program errors({.arguments = {},
                  .folder = dir_,
                  .input = Stream::bytes("in.txt\rerrors.log\r"),
                  .output = Stream::file("screen"),
                  .errors = Stream::file("errors.log")});
  EXPECT_EQ(errors.wait(), 1);
  EXPECT_EQ(slurp(dir_ / "errors.log"), "");

  // Any other name is a file as ever, and so is a device that is no terminal.
  const auto other = runHeadless(dir_, "in.txt\r/dev/null\r3\r5\rn\r\r");
  EXPECT_EQ(other.status, 0) << other.screen;
}

TEST_F(NeighboursTest, TheCommandLineRefusesStandardInputAndErrorButNotStandardOutput) {
  const Copy summary = run({"--summary", "in.txt", "out", "3", "5"}, Stream::inherited(),
                           Stream::inherited(), Stream::file("out"));
  EXPECT_EQ(summary.status, 1);
  EXPECT_EQ(slurp(dir_ / "out"), "varnok: out: is standard error (error 55)\n");

  const Copy keys = run({"in.txt", "/dev/stdin", "3", "5"}, Stream::pipe());
  EXPECT_EQ(keys.status, 1);
  EXPECT_EQ(keys.errors, "varnok: /dev/stdin: is standard input (error 55)\n");

  // Standard output holds nothing but the records: named or as -, it takes them.
  ASSERT_EQ(
      run({"in.txt", "/dev/stdout", "3", "5"}, Stream::inherited(), Stream::file("o1")).status, 0);
  EXPECT_EQ(slurp(dir_ / "o1"), expected(3, 5));
  ASSERT_EQ(run({"in.txt", "-", "3", "5"}, Stream::inherited(), Stream::file("o2")).status, 0);
  EXPECT_EQ(slurp(dir_ / "o2"), expected(3, 5));
}

// Two dialogues name one new file: the later one writes it whole first; the
// earlier one's go-ahead then empties what the file holds then.
TEST_F(NeighboursTest, TheOutputIsEmptiedAsItIsAtTheGoAhead) {
  Program first(typedHeadless(dir_));
  ASSERT_TRUE(first.type("in.txt\rnew.txt\r3\r5\rn\r"));
  ASSERT_TRUE(first.waitForKeys());
  // The other writes it as a run of its own would (it cannot: locked), here
  // straight into the file, longer than the first run's copy.
  std::ofstream(dir_ / "new.txt", std::ios::binary | std::ios::app)
      << std::string(500, 'x') + "\r\n";
  ASSERT_TRUE(first.type("\r"));
  first.closeInput();
  EXPECT_EQ(first.wait(), 0);
  EXPECT_EQ(slurp(dir_ / "new.txt"), expected(3, 5));
}

TEST_F(NeighboursTest, ASecondRunOnTheSameFilesIsRefusedWith70) {
  Program first(typedHeadless(dir_));
  ASSERT_TRUE(first.type("in.txt\rshared.txt\r3\r5\rn\r"));
  ASSERT_TRUE(first.waitForKeys());

  // From the command line: one line, status 1, the file left to the first.
  const Copy writing = run({"in.txt", "shared.txt", "1", "1"});
  EXPECT_EQ(writing.status, 1);
  EXPECT_EQ(writing.errors, "varnok: shared.txt: locked by another program (error 70)\n");
  const Copy reading = run({"shared.txt", "other.txt", "1", "1"});
  EXPECT_EQ(reading.status, 1);
  EXPECT_EQ(reading.errors, "varnok: shared.txt: locked by another program (error 70)\n");
  // Reading the same input is no conflict.
  EXPECT_EQ(run({"in.txt", "mine.txt", "3", "5"}).status, 0);
  EXPECT_EQ(slurp(dir_ / "mine.txt"), expected(3, 5));
  // In the dialogue: the tone and the question again.
  const auto asked = runHeadless(dir_, "in.txt\rshared.txt\r");
  EXPECT_EQ(asked.status, 1);
  EXPECT_NE(asked.screen.find("OUTPUT FILE NAME            : *Break*"), std::string::npos)
      << asked.screen;

  ASSERT_TRUE(first.type("\r"));
  first.closeInput();
  EXPECT_EQ(first.wait(), 0);
  EXPECT_EQ(slurp(dir_ / "shared.txt"), expected(3, 5));
  // Closed: free for the next run.
  EXPECT_EQ(run({"in.txt", "shared.txt", "1", "2"}).status, 0);
}

// Other programs lock with POSIX record locks (lockf, Python's fcntl.lockf,
// databases, editors) as well as with flock: those count as a run's do. A file
// another program holds exclusively is neither written nor read (70); one it
// holds shared is read, not written; neither is touched.
TEST_F(NeighboursTest, RecordLocksOfOtherProgramsAreRefusedWith70) {
  const std::string locked = "varnok: theirs.txt: locked by another program (error 70)\n";
  std::ofstream(dir_ / "theirs.txt", std::ios::binary) << "theirs\r\n";
  {
    const HeldByAnotherProgram other(dir_ / "theirs.txt", Hold::exclusiveLock);
    ASSERT_TRUE(other.held());
    const Copy writing = run({"in.txt", "theirs.txt", "1", "1"});
    EXPECT_EQ(writing.status, 1);
    EXPECT_EQ(writing.errors, locked);
    const Copy reading = run({"theirs.txt", "other.txt", "1", "1"});
    EXPECT_EQ(reading.status, 1);
    EXPECT_EQ(reading.errors, locked);
    // In the dialogue: the tone and the question again.
    const auto asked = runHeadless(dir_, "in.txt\rtheirs.txt\r");
    EXPECT_EQ(asked.status, 1);
    EXPECT_NE(asked.screen.find("OUTPUT FILE NAME            : *Break*"), std::string::npos)
        << asked.screen;
  }
  {
    const HeldByAnotherProgram other(dir_ / "theirs.txt", Hold::sharedLock);
    ASSERT_TRUE(other.held());
    const Copy reading = run({"theirs.txt", "read.txt", "1", "1"});
    EXPECT_EQ(reading.status, 0) << reading.errors;
    EXPECT_EQ(slurp(dir_ / "read.txt"), "heirs\r\n");
    const Copy writing = run({"in.txt", "theirs.txt", "1", "1"});
    EXPECT_EQ(writing.status, 1);
    EXPECT_EQ(writing.errors, locked);
  }
  EXPECT_EQ(slurp(dir_ / "theirs.txt"), "theirs\r\n");
  // Given up: free for the next run.
  EXPECT_EQ(run({"in.txt", "theirs.txt", "3", "5"}).status, 0);
  EXPECT_EQ(slurp(dir_ / "theirs.txt"), expected(3, 5));
}

// A lease would hold an open that breaks it for the lease-break time (some
// 45 s) and then let it go ahead: refused at once instead, as the lock it is,
// the file untouched.
TEST_F(NeighboursTest, LeasesOfOtherProgramsAreRefusedWith70AtOnce) {
  std::ofstream(dir_ / "theirs.txt", std::ios::binary) << "theirs\r\n";
  const struct {
    Hold hold;
    std::vector<std::string> arguments;
  } cases[] = {
      {Hold::readLease, {"in.txt", "theirs.txt", "1", "1"}},
      {Hold::writeLease, {"theirs.txt", "out.txt", "1", "1"}},
  };
  for (const auto& c : cases) {
    {
      const HeldByAnotherProgram other(dir_ / "theirs.txt", c.hold);
      ASSERT_TRUE(other.held()) << "a lease could not be had on " << dir_;
      const auto start = std::chrono::steady_clock::now();
      const Copy copy = run(c.arguments);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
      EXPECT_EQ(copy.status, 1);
      EXPECT_EQ(copy.errors, "varnok: theirs.txt: locked by another program (error 70)\n");
    }
    // Looked at once the lease is given up, which this open would break too.
    EXPECT_EQ(slurp(dir_ / "theirs.txt"), "theirs\r\n");
  }
}

// An overlay (as containers mount them) shows the files of its layers under a
// device of its own: a file made in the upper layer keeps its inode number,
// one copied up from the lower layer shows the lower file's number. Named
// through the merged view and through a layer, one file is one file: refused
// as the input (55) and untouched, and two runs through the two views meet in
// their locks (70).
TEST_F(NeighboursTest, AnOverlaysViewsOfOneFileAreThatFile) {
  for (const char* folder : {"lower", "upper", "work", "merged"})
    fs::create_directory(dir_ / folder);
  const std::string at = dir_.string();
  const std::string mount = "mount -t overlay overlay -o lowerdir=" + at + "/lower,upperdir=" + at +
                            "/upper,workdir=" + at + "/work " + at + "/merged 2> /dev/null";
  if (::geteuid() != 0 || std::system(mount.c_str()) != 0) {
    GTEST_SKIP() << "needs root, to mount an overlay (mount -t overlay), on a /tmp that is not "
                    "itself an overlay's";
  }
  struct Unmount {
    std::string at;
    ~Unmount() { (void)std::system(("umount -l '" + at + "/merged'").c_str()); }
  } unmount{at};
  std::ofstream(dir_ / "upper" / "made.txt", std::ios::binary) << kInput;
  std::ofstream(dir_ / "lower" / "copied.txt", std::ios::binary) << "abc\r\n";
  std::ofstream(dir_ / "merged" / "copied.txt", std::ios::binary | std::ios::app) << "def\r\n";
  std::ofstream(dir_ / "lower" / "below.txt", std::ios::binary) << kInput;
  ASSERT_TRUE(fs::exists(dir_ / "upper" / "copied.txt"));

  const struct {
    const char* input;
    const char* output;
  } sameFile[] = {
      {"upper/made.txt", "merged/made.txt"},     {"merged/made.txt", "upper/made.txt"},
      {"upper/copied.txt", "merged/copied.txt"}, {"merged/copied.txt", "upper/copied.txt"},
      {"merged/below.txt", "lower/below.txt"},
  };
  for (const auto& c : sameFile) {
    const std::string before = slurp(dir_ / c.input);
    const Copy copy = run({c.input, c.output, "1", "2"});
    EXPECT_EQ(copy.status, 1) << c.input << " to " << c.output;
    EXPECT_EQ(copy.errors, std::string("varnok: ") + c.output + ": is the input file (error 55)\n");
    EXPECT_EQ(slurp(dir_ / c.input), before) << c.input << " to " << c.output;
  }

  // A run writing through one view holds the file against runs through the
  // other. (An output that held the input's bytes would be refused as it.)
  std::ofstream(dir_ / "upper" / "made.txt", std::ios::binary) << "old\r\n";
  const std::string locked = ": locked by another program (error 70)\n";
  for (const auto& [first, second] : {std::pair{"merged/made.txt", "upper/made.txt"},
                                      std::pair{"upper/copied.txt", "merged/copied.txt"}}) {
    Program writer(typedHeadless(dir_));
    ASSERT_TRUE(writer.type(std::string("in.txt\r") + first + "\r3\r5\rn\r"));
    ASSERT_TRUE(writer.waitForKeys());
    const Copy reading = run({second, "other.txt", "1", "1"});
    EXPECT_EQ(reading.status, 1) << first << " then " << second;
    EXPECT_EQ(reading.errors, "varnok: " + std::string(second) + locked);
    const Copy writing = run({"in.txt", second, "1", "1"});
    EXPECT_EQ(writing.status, 1) << first << " then " << second;
    EXPECT_EQ(writing.errors, "varnok: " + std::string(second) + locked);
    ASSERT_TRUE(writer.type("\r"));
    writer.closeInput();
    EXPECT_EQ(writer.wait(), 0);
    EXPECT_EQ(slurp(dir_ / second), expected(3, 5));
  }
}

// A FUSE pass-through (bindfs) shows the files of its source folder under a
// device of its own and their inode numbers: one file too, both ways, and a
// lock on the source meets a run through the view.
TEST_F(NeighboursTest, AFilePassedThroughFuseIsThatFile) {
  fs::create_directory(dir_ / "source");
  fs::create_directory(dir_ / "view");
  const std::string at = dir_.string();
  const std::string mount = "bindfs '" + at + "/source' '" + at + "/view' 2> /dev/null";
  if (::geteuid() != 0 || std::system("command -v bindfs > /dev/null") != 0 ||
      std::system(mount.c_str()) != 0) {
    GTEST_SKIP() << "needs root, bindfs and /dev/fuse, to mount a FUSE pass-through";
  }
  struct Unmount {
    std::string at;
    ~Unmount() { (void)std::system(("umount -l '" + at + "/view'").c_str()); }
  } unmount{at};
  std::ofstream(dir_ / "source" / "data.txt", std::ios::binary) << kInput;
  for (const auto& [input, output] : {std::pair{"source/data.txt", "view/data.txt"},
                                      std::pair{"view/data.txt", "source/data.txt"}}) {
    const Copy copy = run({input, output, "1", "2"});
    EXPECT_EQ(copy.status, 1) << input << " to " << output;
    EXPECT_EQ(copy.errors, std::string("varnok: ") + output + ": is the input file (error 55)\n");
  }
  EXPECT_EQ(slurp(dir_ / "source" / "data.txt"), kInput);
  const HeldByAnotherProgram other(dir_ / "source" / "data.txt", Hold::exclusiveLock);
  ASSERT_TRUE(other.held());
  const Copy reading = run({"view/data.txt", "other.txt", "1", "1"});
  EXPECT_EQ(reading.status, 1);
  EXPECT_EQ(reading.errors, "varnok: view/data.txt: locked by another program (error 70)\n");
}

TEST_F(NeighboursTest, WordsInMessagesCannotTalkToTheTerminal) {
  struct Case {
    std::vector<std::string> words;
    std::string message;
  };
  const Case cases[] = {
      {{"\x1B]0;PWNED\a\x1B[2J", "out.txt", "1", "5"},
       "varnok: $'\\033]0;PWNED\\a\\033[2J': file not found (error 53)\n"},
      {{"a\nb", "out.txt", "1", "5"}, "varnok: $'a\\nb': file not found (error 53)\n"},
      {{"in.txt", "x\ry/out.txt", "1", "5"},
       "varnok: $'x\\ry/out.txt': path not found (error 76)\n"},
      {{"no such.txt", "out.txt", "1", "5"}, "varnok: 'no such.txt': file not found (error 53)\n"},
      {{"--fast\x1B[2J", "a", "b", "1", "2"},
       "varnok: unknown option $'--fast\\033[2J'\nTry 'varnok --help'.\n"},
      {{"a", "b", "1\x07", "2"},
       "varnok: BEGIN must be 1 - 32767, not $'1\\a'\nTry 'varnok --help'.\n"},
  };
  for (const Case& c : cases) {
    const Copy copy = run(c.words);
    EXPECT_NE(copy.status, 0);
    EXPECT_EQ(copy.errors, c.message);
    EXPECT_TRUE(printableLines(copy.errors)) << copy.errors;
  }
}

// As head does: the reader takes a little and goes. A filter ends then, with
// no word and the status SIGPIPE gives; what it wrote is whole records.
TEST_F(NeighboursTest, AReaderThatLeavesEndsTheCopyAs141WithoutAMessage) {
  std::string big;
  for (int i = 0; i < 200000; ++i) big += "record number " + std::to_string(i) + "\r\n";
  std::ofstream(dir_ / "big.txt", std::ios::binary) << big;
  ASSERT_EQ(::mkfifo((dir_ / "out.fifo").c_str(), 0600), 0);
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "a named FIFO" : "standard output");
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    Program copy({.arguments = {"big.txt", named ? "out.fifo" : "-", "1", "3"},
                  .folder = dir_,
                  .output = named ? Stream::inherited() : Stream::descriptor(ends[1]),
                  .errors = Stream::file("errors")});
    ::close(ends[1]);
    const int reader = named ? ::open((dir_ / "out.fifo").c_str(), O_RDONLY) : ends[0];
    char taken[100];
    ASSERT_EQ(::read(reader, taken, sizeof taken), static_cast<ssize_t>(sizeof taken));
    ::close(reader);
    if (named) ::close(ends[0]);
    EXPECT_EQ(copy.wait(), 141);
    EXPECT_EQ(slurp(dir_ / "errors"), "");
  }
}

TEST_F(NeighboursTest, ASummaryThatCannotBeWrittenIsNoSuccess) {
  for (const Stream& errors : {Stream::file("/dev/full"), Stream::closed()}) {
    fs::remove(dir_ / "out.txt");
    EXPECT_EQ(run({"--summary", "in.txt", "out.txt", "3", "5"}, Stream::inherited(),
                  Stream::inherited(), errors)
                  .status,
              1);
    EXPECT_EQ(slurp(dir_ / "out.txt"), expected(3, 5)) << "the copy itself is done";
  }
  // Without --summary nothing is written there, and nothing is missed.
  EXPECT_EQ(run({"in.txt", "out.txt", "3", "5"}, Stream::inherited(), Stream::inherited(),
                Stream::closed())
                .status,
            0);
}

}  // namespace
