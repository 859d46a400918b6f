// Faults that come from outside the program: resource limits and a standard
// output that cannot take the final screen. Whatever happens, the run reports
// it, never dies of a signal or an abort, and the output holds whole records.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "support/answers.hpp"
#include "support/headless_run.hpp"
#include "support/process_state.hpp"
#include "support/pty_terminal.hpp"
#include "support/reference_rules.hpp"
#include "support/temporary_folder.hpp"
#include "support/text_files.hpp"
#include "support/whole_records.hpp"

namespace {

namespace fs = std::filesystem;

using varnok::testing::answers;
using varnok::testing::Exit;
using varnok::testing::HeadlessRun;
using varnok::testing::isWholeRecordPrefix;
using varnok::testing::Program;
using varnok::testing::PtyTerminal;
using varnok::testing::runHeadless;
using varnok::testing::slurp;
using varnok::testing::Stream;
using varnok::testing::ThreadState;
using varnok::testing::typedHeadless;

const std::string kKeys = answers({.begin = 10, .end = 20});

// The records-out counter of a screen's rows: on the output name's row, from
// column 48, without its grouping commas ("" when the row is not there).
std::string recordsOutShown(const std::function<std::string(int)>& rowText) {
  for (int row = 1; row <= 25; ++row) {
    const std::string text = rowText(row);
    if (text.rfind("OUTPUT FILE NAME", 0) != 0) continue;
    std::string digits;
    for (char c : text.size() > 47 ? text.substr(47) : "") {
      if (c != ' ' && c != ',') digits += c;
    }
    return digits;
  }
  return "";
}

std::string headlessRow(const std::string& screen, int row) {
  std::istringstream rows(screen);
  std::string text;
  for (int at = 1; at <= row && std::getline(rows, text); ++at) {
  }
  return text;
}

class OutsideFaultsTest : public ::testing::Test {
 protected:
  // `count` records of 40 to 109 bytes.
  void makeInput(int count) {
    input_.clear();
    for (int i = 0; i < count; ++i) {
      input_ +=
          std::string(static_cast<std::size_t>(40 + i % 70), static_cast<char>('a' + i % 26)) +
          std::to_string(i) + "\r\n";
    }
    std::ofstream(dir_ / "in.txt", std::ios::binary) << input_;
    reference_ = varnok::testing::referenceRun(input_, 10, 20);
    expected_ = reference_.bytes;
  }
  void expectWholeRecords(const std::string& context) {
    EXPECT_TRUE(isWholeRecordPrefix(slurp(dir_ / "out.txt"), reference_)) << context;
    EXPECT_TRUE(slurp(dir_ / "in.txt") == input_) << context << ": the input changed";
  }
  // How many records of the reference output `written` holds, as a text.
  std::string recordsIn(const fs::path& written) const {
    const auto ends = reference_.recordEnds;
    return std::to_string(std::upper_bound(ends.begin(), ends.end(), slurp(written).size()) -
                          ends.begin());
  }

  varnok::testing::TemporaryFolder folder_{"outside"};
  const fs::path& dir_ = folder_.path();
  std::string input_;
  varnok::testing::ReferenceOutput reference_;
  std::string expected_;  // reference_.bytes
};

// The file size limit, reached by the last write at the close (a small file,
// on the main thread) and by a full buffer written behind (on the writer).
TEST_F(OutsideFaultsTest, AFileSizeLimitIsADiskFullNotADeath) {
  const struct {
    int records;
    const char* stage;
  } cases[] = {{800, "450"}, {20000, "3800"}};
  for (const auto& c : cases) {
    makeInput(c.records);
    fs::remove(dir_ / "out.txt");
    const HeadlessRun run = runHeadless(dir_, kKeys, {.limits = {{RLIMIT_FSIZE, 51200}}});
    const std::string context = std::to_string(c.records) + " records";
    EXPECT_EQ(run.status, 1) << context << "\n" << run.screen;
    EXPECT_NE(run.screen.find(std::string("Error  61  occurred at line  ") + c.stage + "\n"),
              std::string::npos)
        << context << "\n"
        << run.screen;
    expectWholeRecords(context);
  }
}

// With no thread to be had (a process limit for the user), the copy is done
// without the helper threads.
TEST_F(OutsideFaultsTest, NoThreadMeansNoHelpersNotAnAbort) {
  if (::geteuid() != 0 || std::system("command -v setpriv prlimit > /dev/null") != 0) {
    GTEST_SKIP() << "needs root and setpriv, to run as another user under a process limit";
  }
  makeInput(20000);
  fs::permissions(dir_, fs::perms::all);
  fs::permissions(dir_ / "in.txt", fs::perms::owner_read | fs::perms::others_read);
  // That user may not reach the build (under /root, say): it runs a copy.
  const varnok::testing::TemporaryFolder reachable{"binary"};
  fs::permissions(reachable.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
  const std::string built = varnok::testing::varnokBinary();
  fs::copy_file(built, reachable / "varnok");
  ::setenv("VARNOK_BINARY", (reachable / "varnok").c_str(), 1);
  const HeadlessRun run =
      runHeadless(dir_, "in.txt\rout.txt\r10\r20\rn\r\r",
                  {"ASAN_OPTIONS=detect_leaks=0 setpriv --reuid=65534 --regid=65534 --clear-groups "
                   "prlimit --nproc=1"});
  ::setenv("VARNOK_BINARY", built.c_str(), 1);
  EXPECT_EQ(run.status, 0) << run.screen << run.errors;
  EXPECT_TRUE(slurp(dir_ / "out.txt") == expected_) << "the output differs";
}

// Under a memory limit, at every limit at which the program starts at all,
// the run ends in its own way: done, or failure 7 reported, never a question
// asked again until the answers run out (a file made and left empty). The optimised
// program is used, as the sanitizers need far more memory than any such limit.
TEST_F(OutsideFaultsTest, AMemoryLimitIsFailure7NotAnAbort) {
  const std::string binary = VARNOK_RELEASE_BINARY_PATH;
  if (binary.empty() || !fs::exists(binary)) GTEST_SKIP() << "no release binary configured";
  makeInput(40000);
  const auto limited = [&](int kilobytes, const std::string& keys) {
    fs::remove(dir_ / "out.txt");
    return runHeadless(dir_, keys,
                       {.limits = {{RLIMIT_AS, rlim_t(kilobytes) * 1024}}, .binary = binary});
  };
  int tried = 0;
  for (int kilobytes = 1500; kilobytes <= 12000; kilobytes += 250) {
    // Started at all: it gets as far as its first question.
    const HeadlessRun first = limited(kilobytes, "");
    if (first.status != 1 || first.screen.empty()) continue;
    ++tried;
    const HeadlessRun run = limited(kilobytes, kKeys);
    const Exit status = run.status;
    const std::string context = std::to_string(kilobytes) + " KB\n" + run.screen + run.errors;
    ASSERT_TRUE(status == 0 || status == 1) << status << " at " << context;
    EXPECT_EQ(run.screen.find("*Break*"), std::string::npos)
        << "the answers ran out at " << context;
    if (status == 0) {
      EXPECT_TRUE(slurp(dir_ / "out.txt") == expected_) << context;
    } else {
      expectWholeRecords(context);
    }
  }
  EXPECT_GT(tried, 0) << "the program never started under these limits";
}

// A reader that stops reading cannot hold off a signal: the blocked write is
// given up and the program ends as the signal says, with its final screen.
class StalledReaderTest : public OutsideFaultsTest, public ::testing::WithParamInterface<int> {};

TEST_P(StalledReaderTest, ASignalGivesUpTheBlockedWrite) {
  const int signalNumber = GetParam();
  makeInput(60000);  // some 4.5 MB: far more than a pipe holds
  ASSERT_EQ(::mkfifo((dir_ / "out.fifo").c_str(), 0600), 0);
  // Our end first, so that the program's open finds a reader.
  const int reader = ::open((dir_ / "out.fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Program program(typedHeadless(dir_));
  program.type(answers({.output = "out.fifo", .begin = 10, .end = 20}));
  // The program is stuck writing: the pipe full, the writer asleep waiting
  // for room in it, the main thread asleep waiting for the writer.
  const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
  const auto stuck = [&] {
    if (varnok::testing::unreadIn(reader) < capacity) return false;
    bool writerWaits = false;
    for (const ThreadState& thread : varnok::testing::threadsOf(program.pid())) {
      writerWaits =
          writerWaits || (thread.state == 'S' && varnok::testing::isPollCall(thread.call));
    }
    const ThreadState main = varnok::testing::lookAt(program.pid());
    return writerWaits && main.state == 'S' && varnok::testing::isFutexCall(main.call);
  };
  ASSERT_TRUE(varnok::testing::waitUntil(stuck)) << "the program never got stuck writing";
  EXPECT_EQ(program.stop(signalNumber), 128 + signalNumber);
  ::close(reader);
  EXPECT_NE(slurp(dir_ / "screen").find("INPUT FILE NAME"), std::string::npos);
  EXPECT_TRUE(slurp(dir_ / "in.txt") == input_) << "the input changed";
}

INSTANTIATE_TEST_SUITE_P(Signals, StalledReaderTest,
                         ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT),
                         [](const auto& testCase) {
                           return "Signal" + std::to_string(testCase.param);
                         });

// A disk that fills up (a tmpfs of 1 MB, the output some 4 MB): failure 61,
// and the records-out counter at the records the file holds after the cut-back
// to whole records, not at those gathered for writing; headless and in the
// full-screen dialogue alike.
TEST_F(OutsideFaultsTest, AFullDiskCountsOutTheRecordsTheFileHolds) {
  const fs::path small = dir_ / "small";
  fs::create_directory(small);
  const std::string mount = "mount -t tmpfs -o size=1m tmpfs '" + small.string() + "' 2> /dev/null";
  if (::geteuid() != 0 || std::system(mount.c_str()) != 0) {
    GTEST_SKIP() << "needs root, to mount a tmpfs of 1 MB (mount -t tmpfs -o size=1m)";
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { (void)std::system(("umount -l '" + at.string() + "'").c_str()); }
  } unmount{small};
  makeInput(60000);
  const std::string keys = answers({.output = "small/out.txt", .begin = 10, .end = 20});

  const HeadlessRun run = runHeadless(dir_, keys);
  EXPECT_EQ(run.status, 1) << run.screen;
  EXPECT_NE(run.screen.find("Error  61  occurred at line  3800\n"), std::string::npos)
      << run.screen;
  EXPECT_TRUE(isWholeRecordPrefix(slurp(small / "out.txt"), reference_));
  EXPECT_EQ(recordsOutShown([&](int row) { return headlessRow(run.screen, row); }),
            recordsIn(small / "out.txt"))
      << run.screen;

  fs::remove(small / "out.txt");
  PtyTerminal terminal(varnok::testing::varnokBinary(), "xterm-256color", dir_.string());
  ASSERT_TRUE(terminal.settle());
  terminal.send(keys);
  // The screen as drawn when the report stands on it.
  std::string shown;
  EXPECT_EQ(
      terminal.waitForExit(std::chrono::seconds(60),
                           [&] {
                             const auto row = [&](int r) { return terminal.rowText(r); };
                             for (int r = 20; r <= 25; ++r) {
                               if (row(r).rfind("Error  61  occurred at line  3800", 0) == 0) {
                                 shown = recordsOutShown(row);
                               }
                             }
                           }),
      1);
  EXPECT_TRUE(isWholeRecordPrefix(slurp(small / "out.txt"), reference_));
  EXPECT_EQ(shown, recordsIn(small / "out.txt"));
}

// The input shrinks before the copy starts: the output is exactly that of the
// shorter file. It shrinks below what was read already: failure 57, and the
// output holds whole records. Never a crash.
TEST_F(OutsideFaultsTest, AnInputThatShrinksEndsWhereItEndsOrFails) {
  makeInput(60000);
  {
    Program program(typedHeadless(dir_));
    program.type("in.txt\rout.txt\r10\r20\rn\r");
    ASSERT_TRUE(program.waitForKeys());
    fs::resize_file(dir_ / "in.txt", 100000);
    program.type("\r");
    EXPECT_EQ(program.wait(), 0) << slurp(dir_ / "screen");
    EXPECT_TRUE(slurp(dir_ / "out.txt") ==
                varnok::testing::referenceOutput(input_.substr(0, 100000), 10, 20))
        << "not the output of the shorter file";
  }
  makeInput(60000);
  {
    // Viewing stops the copy at the first cut record, the first stretch read.
    Program program(typedHeadless(dir_));
    program.type(answers({.begin = 10, .end = 20, .view = true}));
    ASSERT_TRUE(program.waitForKeys());
    fs::resize_file(dir_ / "in.txt", 0);
    program.type("n");
    EXPECT_EQ(program.wait(), 1);
    const std::string screen = slurp(dir_ / "screen");
    EXPECT_NE(screen.find("Error  57  occurred at line  2000"), std::string::npos) << screen;
    EXPECT_TRUE(isWholeRecordPrefix(slurp(dir_ / "out.txt"), reference_));
  }
}

// A device that fails under the file (an ext4 image whose backing file is cut
// short): failure 57, whole records out, never a hang.
TEST_F(OutsideFaultsTest, ADeviceThatFailsIsAReadFailureNotAHang) {
  const fs::path image = dir_ / "disk.img";
  const fs::path mounted = dir_ / "mnt";
  fs::create_directory(mounted);
  const std::string setUp = "truncate -s 64M '" + image.string() + "' && mkfs.ext4 -q '" +
                            image.string() + "' && mount -o loop '" + image.string() + "' '" +
                            mounted.string() + "' 2> /dev/null";
  if (::geteuid() != 0 || std::system(setUp.c_str()) != 0) {
    GTEST_SKIP() << "needs root and loop devices (mkfs.ext4, mount -o loop)";
  }
  makeInput(300000);  // some 22 MB
  fs::copy_file(dir_ / "in.txt", mounted / "in.txt");
  const std::string cut =
      "sync && truncate -s 16M '" + image.string() + "' && echo 3 > /proc/sys/vm/drop_caches";
  ASSERT_EQ(std::system(cut.c_str()), 0);
  const HeadlessRun run =
      runHeadless(dir_, answers({.input = "mnt/in.txt", .begin = 10, .end = 20}),
                  {.deadline = std::chrono::seconds(60)});
  std::system(("umount -l '" + mounted.string() + "'").c_str());
  EXPECT_EQ(run.status, 1) << run.screen;
  EXPECT_NE(run.screen.find("Error  57  occurred at line  2000"), std::string::npos) << run.screen;
  EXPECT_TRUE(isWholeRecordPrefix(slurp(dir_ / "out.txt"), reference_));
}

// The final screen is the report of the run; losing it is a failure.
TEST_F(OutsideFaultsTest, AFinalScreenThatCannotBeWrittenIsAFailure) {
  makeInput(10);
  HeadlessRun run = runHeadless(dir_, kKeys, {.screenTo = "/dev/full"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("varnok: the final screen could not be written: No space left"),
            std::string::npos)
      << run.errors;
  EXPECT_TRUE(slurp(dir_ / "out.txt") == expected_)
      << "the output differs";  // the copy itself was done
}

}  // namespace
