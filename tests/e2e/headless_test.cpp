// The real binary with answers piped in: the final screen on standard output.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/programs.hpp"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Outcome {
  int status;
  std::string screen;
};

// Runs the binary in `dir` with `keys` on standard input.
Outcome runHeadless(const fs::path& dir, const std::string& keys) {
  const std::string binary = varnok::testing::programPath("VARNOK_BINARY", "varnok");
  std::ofstream(dir / "keys", std::ios::binary) << keys;
  const std::string command = "cd '" + dir.string() + "' && '" + binary + "' < keys > screen";
  const int status = std::system(command.c_str());
  return Outcome{WEXITSTATUS(status), slurp(dir / "screen")};
}

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/varnok-e2e-XXXXXX";
    dir_ = ::mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(HeadlessTest, PipedRunPrintsTheFinalScreen) {
  std::ofstream(dir_ / "in.txt", std::ios::binary) << "abcdefghij\r\n12345\r\n";
  const Outcome outcome = runHeadless(dir_, "in.txt\rout.txt\r3\r5\rn\r\r");
  EXPECT_EQ(outcome.status, 0);
  const std::string expected =
      "VARNOK  Ver. 7.0\n"
      "Every answer ends with Enter; Ctrl+C during an answer ends the program.\n"
      "Removes range of columns: separate output file.\n"
      "\n"
      "INPUT FILE NAME             : in.txt                 2\n"
      "OUTPUT FILE NAME            : out.txt                2\n"
      "\n"
      "BEGINNING COLUMN TO OMIT    : 3\n"
      "ENDING    COLUMN TO OMIT    : 5\n"
      "WISH TO VIEW PROCESS? (Y/N) : n\n"
      "Enter  (Q)uit,  (R)estart,  <CR> to proceed  : ?\n"
      "\n\n\n\n\n\n"
      " RECORDS IN       :  2\n"
      " RECORDS OUT      :  2\n"
      " RECORDS DROPPED  :  0\n"
      "\n\n\n\n\n";
  EXPECT_EQ(outcome.screen, expected);
  EXPECT_EQ(slurp(dir_ / "out.txt"), "abfghij\r\n12\r\n");
}

TEST_F(HeadlessTest, OutputToFullDiskIsReportedAtTheClose) {
  std::ofstream(dir_ / "in.txt", std::ios::binary) << "abc\r\n";
  const Outcome outcome = runHeadless(dir_, "in.txt\r/dev/full\r1\r1\rn\r\r");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.screen.find("Error  61  occurred at line  450\nSorry about that.\n"),
            std::string::npos)
      << outcome.screen;
}

TEST_F(HeadlessTest, EndOfInputGivesStatus1) {
  const Outcome outcome = runHeadless(dir_, "");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.screen.find("INPUT FILE NAME             : *Break*"), std::string::npos);
}

}  // namespace
