// Faults injected across whole runs: the n-th read, write, close or open of the
// program's own files fails, for every n a run makes. Whatever fails, the
// screen names the failure and the step, the exit status says so, the input is
// untouched, and the output holds whole records only, each as the rule says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "support/answers.hpp"
#include "support/headless_run.hpp"
#include "support/reference_rules.hpp"
#include "support/temporary_folder.hpp"
#include "support/text_files.hpp"
#include "support/whole_records.hpp"

namespace {

namespace fs = std::filesystem;

using varnok::testing::slurp;

const std::string kKeys = varnok::testing::answers({.begin = 10, .end = 20});

struct Outcome {
  varnok::testing::Exit status;
  std::string screen;
  long calls;
};

class FaultInjectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<varnok::testing::TemporaryFolder>("fault");
    dir_ = folder_->path();
    // 1.5 MB in 20000 records: several buffers' worth, both ways.
    for (int i = 0; i < 20000; ++i) {
      std::string record(static_cast<std::size_t>(40 + i % 70), static_cast<char>('a' + i % 26));
      input_ += record + std::to_string(i) + "\r\n";
    }
    expected_ = varnok::testing::referenceRun(input_, 10, 20);
    std::ofstream(dir_ / "in.txt", std::ios::binary) << input_;
  }
  static void TearDownTestSuite() { folder_.reset(); }

  // One headless run with the fault set up; keys answer the whole dialogue.
  static Outcome run(const std::string& call, long n, const std::string& error,
                     const std::string& keys = kKeys, const std::string& environment = "") {
    const std::string shim =
        (fs::path(varnok::testing::varnokBinary()).parent_path() / "fault_shim.so").string();
    fs::remove(dir_ / "out.txt");
    varnok::testing::HeadlessOptions options{
        .environment = {"ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0",
                        "LD_PRELOAD=" + shim, "FAULT_CALL=" + call, "FAULT_N=" + std::to_string(n),
                        "FAULT_ERRNO=" + error, "FAULT_COUNT_FILE=count"}};
    if (!environment.empty()) options.environment.push_back(environment);
    const varnok::testing::HeadlessRun outcome = varnok::testing::runHeadless(dir_, keys, options);
    return Outcome{outcome.status, outcome.screen, std::atol(slurp(dir_ / "count").c_str())};
  }

  void expectWholeRecords(const std::string& context) {
    EXPECT_TRUE(varnok::testing::isWholeRecordPrefix(slurp(dir_ / "out.txt"), expected_))
        << context;
    EXPECT_EQ(slurp(dir_ / "in.txt"), input_) << context;
  }

  // The records-out counter of the final screen (on the output name's row,
  // from column 48; the report's last line end scrolls it up a row) says how
  // many records the output file holds.
  void expectRecordsOutAsWritten(const Outcome& outcome, const std::string& context) {
    const std::size_t written = slurp(dir_ / "out.txt").size();
    const auto held =
        std::upper_bound(expected_.recordEnds.begin(), expected_.recordEnds.end(), written) -
        expected_.recordEnds.begin();
    std::istringstream rows(outcome.screen);
    std::string row;
    while (std::getline(rows, row) && row.rfind("OUTPUT FILE NAME", 0) != 0) {
    }
    std::string digits;
    for (char c : row.size() > 47 ? row.substr(47) : "") {
      if (c != ' ' && c != ',') digits += c;
    }
    EXPECT_EQ(digits, std::to_string(held)) << context << "\n" << outcome.screen;
  }

  // Every n up to the number of such calls a run makes. The last `closing`
  // calls report under stageOfLast.
  void sweep(const std::string& call, const std::string& error, int failureNumber,
             int stageBeforeLast, int stageOfLast, long closing = 1) {
    const long calls = run(call, 0, error).calls;
    ASSERT_GT(calls, 0) << call;
    for (long n = 1; n <= calls; ++n) {
      const std::string context =
          call + " " + error + " #" + std::to_string(n) + " of " + std::to_string(calls);
      const Outcome outcome = run(call, n, error);
      const int stage = n > calls - closing ? stageOfLast : stageBeforeLast;
      if (failureNumber == 0) {
        EXPECT_EQ(outcome.status, 0) << context << "\n" << outcome.screen;
        EXPECT_EQ(slurp(dir_ / "out.txt"), expected_.bytes) << context;
        continue;
      }
      EXPECT_EQ(outcome.status, 1) << context;
      const std::string line = "Error  " + std::to_string(failureNumber) + "  occurred at line  " +
                               std::to_string(stage) + "\nSorry about that.\n";
      EXPECT_NE(outcome.screen.find(line), std::string::npos) << context << "\n" << outcome.screen;
      expectWholeRecords(context);
      if (call == "write") expectRecordsOutAsWritten(outcome, context);
    }
  }

  static inline std::unique_ptr<varnok::testing::TemporaryFolder> folder_;
  static inline fs::path dir_;
  static inline std::string input_;
  static inline varnok::testing::ReferenceOutput expected_;
};

// A full buffer is written while the next one fills, and its failure shows when
// that one is handed over; the last two writes happen at the close.
TEST_F(FaultInjectionTest, WriteFailures) {
  sweep("write", std::to_string(ENOSPC), 61, 3800, 450, 2);
  sweep("write", std::to_string(EDQUOT), 61, 3800, 450, 2);
  sweep("write", std::to_string(EIO), 57, 3800, 450, 2);
  sweep("write", std::to_string(EROFS), 70, 3800, 450, 2);
  sweep("write", std::to_string(EACCES), 70, 3800, 450, 2);
}

// When the output cannot be cut back to its whole records after a failed
// write, that failure is the one reported, so that no plain "disk full" stands
// over a file that may end in part of a record.
TEST_F(FaultInjectionTest, AFailedCutBackIsWhatIsReported) {
  for (long n : {1L, 2L}) {
    const Outcome outcome = run("write", n, std::to_string(ENOSPC), kKeys,
                                "FAULT_TRUNCATE_ERRNO=" + std::to_string(EIO));
    EXPECT_EQ(outcome.status, 1) << n;
    EXPECT_NE(outcome.screen.find("Error  57  occurred at line  3800\n"), std::string::npos)
        << n << "\n"
        << outcome.screen;
    EXPECT_EQ(slurp(dir_ / "in.txt"), input_);
  }
}

TEST_F(FaultInjectionTest, InterruptedAndShortWritesAreFinished) {
  sweep("write", "eintr", 0, 0, 0);
  sweep("write", "short", 0, 0, 0);
}

TEST_F(FaultInjectionTest, ReadFailures) {
  sweep("read", std::to_string(EIO), 57, 2000, 2000);
  sweep("read", "eintr", 0, 0, 0);
}

// Another program cuts the input short between two reads, exactly where the
// copy stands: failure 57 at 2000, and the record it cut through is not
// written as if it were whole. Cut at its end, the input just ends there.
TEST_F(FaultInjectionTest, AnInputCutShortWhereTheCopyStandsIsAReadFailure) {
  const long calls = run("read", 0, "truncate").calls;
  ASSERT_GT(calls, 2);
  for (long n = 1; n <= calls; ++n) {
    const std::string context =
        "cut short at read #" + std::to_string(n) + " of " + std::to_string(calls);
    const Outcome outcome = run("read", n, "truncate");
    const std::string written = slurp(dir_ / "out.txt");
    std::ofstream(dir_ / "in.txt", std::ios::binary) << input_;
    if (n == calls) {
      EXPECT_EQ(outcome.status, 0) << context << "\n" << outcome.screen;
      EXPECT_EQ(written, expected_.bytes) << context;
      continue;
    }
    EXPECT_EQ(outcome.status, 1) << context;
    EXPECT_NE(outcome.screen.find("Error  57  occurred at line  2000\n"), std::string::npos)
        << context << "\n"
        << outcome.screen;
    EXPECT_TRUE(varnok::testing::isWholeRecordPrefix(written, expected_)) << context;
  }
}

// A file system without locks (of one kind or the other) refuses them with
// an error of its own: the run goes on without them.
TEST_F(FaultInjectionTest, NoLocksToBeHadAreNoConflict) {
  EXPECT_EQ(run("lock", 0, "5").calls, 4) << "both kinds of lock, on the input and the output";
  for (int error : {ENOLCK, EINVAL}) {
    for (long n = 1; n <= 4; ++n) {
      const std::string context = "lock #" + std::to_string(n) + " errno " + std::to_string(error);
      const Outcome outcome = run("lock", n, std::to_string(error));
      EXPECT_EQ(outcome.status, 0) << context << "\n" << outcome.screen;
      EXPECT_EQ(slurp(dir_ / "out.txt"), expected_.bytes) << context;
    }
  }
}

TEST_F(FaultInjectionTest, CloseFailureOfTheOutputIsReportedAtTheClose) {
  // The input is closed first; a failure closing it loses nothing and is not reported.
  const Outcome inputClose = run("close", 1, std::to_string(EIO));
  EXPECT_EQ(inputClose.status, 0) << inputClose.screen;
  EXPECT_EQ(slurp(dir_ / "out.txt"), expected_.bytes);
  const Outcome outputClose = run("close", 2, std::to_string(EIO));
  EXPECT_EQ(outputClose.status, 1);
  EXPECT_NE(outputClose.screen.find("Error  57  occurred at line  450\n"), std::string::npos)
      << outputClose.screen;
  expectWholeRecords("close of the output");
}

TEST_F(FaultInjectionTest, CloseFailureAtARestartIsReportedUnderTheQuestion) {
  const Outcome outcome = run("close", 2, std::to_string(EIO), "in.txt\rout.txt\r10\r20\rn\rr\r");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.screen.find("Error  57  occurred at line  1600\n"), std::string::npos)
      << outcome.screen;
}

TEST_F(FaultInjectionTest, OpenFailuresSendBackToThePrompt) {
  EXPECT_EQ(run("open", 0, "5").calls, 2) << "a run opens the input and the output";
  for (int error : {EACCES, EIO, EROFS, EMFILE}) {
    for (long n : {1, 2}) {
      const Outcome outcome = run("open", n, std::to_string(error));
      const std::string context = "open #" + std::to_string(n) + " errno " + std::to_string(error);
      // The answers meant for the next questions now land one prompt early;
      // the run ends when they run out, and nothing of the input is touched.
      EXPECT_TRUE(outcome.status == 0 || outcome.status == 1) << context;
      EXPECT_EQ(outcome.screen.find("occurred at line"), std::string::npos)
          << context << ": a failed open is never reported\n"
          << outcome.screen;
      EXPECT_EQ(slurp(dir_ / "in.txt"), input_) << context;
    }
  }
  fs::remove(dir_ / "10");
  fs::remove(dir_ / "20");
}

}  // namespace
