// The whole flow in process: keys in, the screen model and the files out.
#include "run/run_flow.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/scripted_front_end.hpp"

namespace varnok {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedFrontEnd;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class RunFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/varnok-flow-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    previous_ = fs::current_path();
    fs::current_path(dir_);
    std::ofstream("in.txt", std::ios::binary) << "abcdefghij\r\n12345\r\nxyz0123456789\r\n";
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  int run(std::string_view keys, std::uint8_t equipment = 0x20) {
    frontEnd_ = std::make_unique<ScriptedFrontEnd>(equipment);
    frontEnd_->type(keys);
    console_ = std::make_unique<TextConsole>(*frontEnd_);
    RunFlow flow(*console_);
    return flow.runProgram();
  }
  std::string row(int r) const { return console_->rowText(r); }

  fs::path dir_;
  fs::path previous_;
  std::unique_ptr<ScriptedFrontEnd> frontEnd_;
  std::unique_ptr<TextConsole> console_;
};

TEST_F(RunFlowTest, PlainRunCutsAndSummarises) {
  EXPECT_EQ(run("in.txt\rout.txt\r3\r5\rn\r\r"), 0);
  EXPECT_EQ(slurp("out.txt"), "abfghij\r\n12\r\nxy23456789\r\n");
  EXPECT_EQ(row(1), "VARNOK  Ver. 7.0");
  EXPECT_EQ(console_->cell(1, 1).colours, (Colours{15, 0}));
  EXPECT_EQ(console_->cell(3, 1).colours, (Colours{7, 0}));
  EXPECT_EQ(row(3), "Removes range of columns: separate output file.");
  EXPECT_EQ(row(5), "INPUT FILE NAME             : in.txt                 3");
  EXPECT_EQ(row(6), "OUTPUT FILE NAME            : out.txt                3");
  EXPECT_EQ(row(8), "BEGINNING COLUMN TO OMIT    : 3");
  EXPECT_EQ(row(9), "ENDING    COLUMN TO OMIT    : 5");
  EXPECT_EQ(row(10), "WISH TO VIEW PROCESS? (Y/N) : n");
  EXPECT_EQ(row(11), "Enter  (Q)uit,  (R)estart,  <CR> to proceed  : ?");
  EXPECT_EQ(row(18), " RECORDS IN       :  3");
  EXPECT_EQ(row(19), " RECORDS OUT      :  3");
  EXPECT_EQ(row(20), " RECORDS DROPPED  :  0");
  EXPECT_EQ(console_->cursorRow(), 21);
}

TEST_F(RunFlowTest, DialogueMessagesLandOnTheirRows) {
  EXPECT_EQ(run("in.txt\rin.txt\rout.txt\r0\r300\r5\r4\r5\r9\ry\rgo\rq\r"), 0);
  EXPECT_EQ(row(6), "OUTPUT FILE NAME            : out.txt");
  EXPECT_EQ(row(7), " Must be different names!");
  EXPECT_EQ(row(8), "BEGINNING COLUMN TO OMIT    : 5");
  EXPECT_EQ(row(9), "ENDING    COLUMN TO OMIT    : 9");
  EXPECT_EQ(row(10), "WISH TO VIEW PROCESS? (Y/N) : ylumn !");
  EXPECT_EQ(row(11), "Enter  (Q)uit,  (R)estart,  <CR> to proceed  : ? go");
  EXPECT_EQ(row(12), "Enter  (Q)uit,  (R)estart,  <CR> to proceed  : ? q");
  EXPECT_EQ(slurp("out.txt"), "");  // created by the dialogue, left empty by the quit
  EXPECT_EQ(frontEnd_->bells, 1 + 3);
}

TEST_F(RunFlowTest, MissingInputBringsThePromptAgainWithOnlyATone) {
  EXPECT_EQ(run("nothere\rnot/there\rin.txt\rout.txt\r1\r1\r\rq\r"), 0);
  EXPECT_EQ(frontEnd_->bells, 2);
  EXPECT_EQ(row(5), "INPUT FILE NAME             : in.txt");
  EXPECT_EQ(row(23), "");
  EXPECT_EQ(row(24), "");
}

TEST_F(RunFlowTest, OutputThatIsTheInputByAnotherSpellingGoesBackToItsPrompt) {
  EXPECT_EQ(run("in.txt\rIN.TXT\rout.txt\r1\r1\r\rq\r"), 0);
  EXPECT_EQ(frontEnd_->bells, 1);
  EXPECT_EQ(row(6), "OUTPUT FILE NAME            : out.txt");
  EXPECT_EQ(slurp("in.txt"), "abcdefghij\r\n12345\r\nxyz0123456789\r\n");
}

TEST_F(RunFlowTest, RestartBeginsAFreshRun) {
  EXPECT_EQ(run("in.txt\rout.txt\r1\r2\ry\rr\rin.txt\rout2.txt\r1\r2\rn\r\r"), 0);
  EXPECT_EQ(slurp("out2.txt"), "cdefghij\r\n345\r\nz0123456789\r\n");
  EXPECT_EQ(row(5), "INPUT FILE NAME             : in.txt                 3");
  EXPECT_EQ(row(16), "");  // viewing was off in the second run: no ruler
}

TEST_F(RunFlowTest, FailureOutsideTheOpensIsReportedAndEnds) {
  std::ofstream("long.txt", std::ios::binary) << "ok\r\n" << std::string(40000, 'x') << "\r\n";
  EXPECT_EQ(run("long.txt\rout.txt\r1\r1\rn\r\r"), 1);
  EXPECT_EQ(row(22), "Error  5  occurred at line  2000");
  EXPECT_EQ(row(23), "Sorry about that.");
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(slurp("out.txt"), "k\r\n");
}

TEST_F(RunFlowTest, EndOfKeysEndsLikeCtrlCWithStatus1) {
  EXPECT_EQ(run("in.txt\rou"), 1);
  EXPECT_EQ(row(6), "OUTPUT FILE NAME            : ou*Break*");
}

TEST_F(RunFlowTest, MonochromeDisplayTurnsToNormalColoursAtTheFirstClearBlock) {
  EXPECT_EQ(run("nothere\rin.txt\rout.txt\r1\r1\r\rq\r", 0x30), 0);
  EXPECT_EQ(console_->cell(1, 1).colours, (Colours{15, 0}));
  EXPECT_EQ(console_->cell(3, 1).colours, (Colours{7, 0}));
  EXPECT_EQ(console_->cell(6, 1).colours, (Colours{10, 0}));
}

}  // namespace
}  // namespace varnok
