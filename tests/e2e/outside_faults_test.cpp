// Faults that come from outside the program: resource limits and a standard
// output that cannot take the final screen. Whatever happens, the run reports
// it, never dies of a signal or an abort, and the output holds whole records.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/headless_run.hpp"
#include "support/reference_rules.hpp"
#include "support/temporary_folder.hpp"
#include "support/text_files.hpp"

namespace {

namespace fs = std::filesystem;

using varnok::testing::HeadlessRun;
using varnok::testing::runHeadless;
using varnok::testing::slurp;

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
    expected_ = varnok::testing::referenceOutput(input_, 10, 20);
  }
  // The output is a prefix of the expected one that ends at a record's end.
  void expectWholeRecords(const std::string& context) {
    const std::string written = slurp(dir_ / "out.txt");
    EXPECT_EQ(written, expected_.substr(0, written.size())) << context;
    EXPECT_TRUE(written.empty() || written.substr(written.size() - 2) == "\r\n")
        << context << ": ends in part of a record";
    EXPECT_EQ(slurp(dir_ / "in.txt"), input_) << context;
  }

  varnok::testing::TemporaryFolder folder_{"outside"};
  const fs::path& dir_ = folder_.path();
  std::string input_;
  std::string expected_;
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
    // 100 blocks: 51200 bytes for dash, whose blocks are of 512.
    const HeadlessRun run =
        runHeadless(dir_, "in.txt\rout.txt\r10\r20\rn\r\r", {"ulimit -f 100 &&"});
    const std::string context = std::to_string(c.records) + " records";
    ASSERT_TRUE(run.exited) << context;
    EXPECT_EQ(run.status, 1) << context << "\n" << run.screen;
    EXPECT_NE(run.screen.find(std::string("Error  61  occurred at line  ") + c.stage + "\n"),
              std::string::npos)
        << context << "\n"
        << run.screen;
    expectWholeRecords(context);
  }
}

// The final screen is the report of the run; losing it is a failure.
TEST_F(OutsideFaultsTest, AFinalScreenThatCannotBeWrittenIsAFailure) {
  makeInput(10);
  HeadlessRun run = runHeadless(dir_, "in.txt\rout.txt\r10\r20\rn\r\r", {"", 0, "/dev/full"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("varnok: the final screen could not be written: No space left"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(slurp(dir_ / "out.txt"), expected_);  // the copy itself was done
}

}  // namespace
