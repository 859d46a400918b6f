// The real binary with answers piped in: the final screen on standard output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/answers.hpp"
#include "support/headless_run.hpp"
#include "support/reference_rules.hpp"
#include "support/temporary_folder.hpp"
#include "support/text_files.hpp"

namespace {

namespace fs = std::filesystem;

using varnok::testing::answers;
using varnok::testing::runHeadless;
using varnok::testing::slurp;

using Outcome = varnok::testing::HeadlessRun;

class HeadlessTest : public ::testing::Test {
 protected:
  varnok::testing::TemporaryFolder folder_{"e2e"};
  const fs::path& dir_ = folder_.path();
};

TEST_F(HeadlessTest, PipedRunPrintsTheFinalScreen) {
  std::ofstream(dir_ / "in.txt", std::ios::binary) << "abcdefghij\r\n12345\r\n";
  const Outcome outcome = runHeadless(dir_, answers({.begin = 3, .end = 5}));
  EXPECT_EQ(outcome.status, 0);
  const std::string expected =
      "VARNOK  Ver. " VARNOK_VERSION
      "\n"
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

// Answers from a here-document or echo end with line feeds: each is Enter,
// and a CR LF pair is one Enter, at every question and at the viewer.
TEST_F(HeadlessTest, LineFeedsAreEnterAndCrLfIsOne) {
  std::ofstream(dir_ / "in.txt", std::ios::binary) << "abcdefghij\r\n12345\r\n";
  for (const char* keys :
       {"in.txt\nout.txt\n3\n5\nn\n\n", "in.txt\r\nout.txt\r\n3\r\n5\r\nn\r\n\r\n",
        "in.txt\nout.txt\n3\n5\ny\n\n\nn"}) {
    fs::remove(dir_ / "out.txt");
    const Outcome outcome = runHeadless(dir_, keys);
    EXPECT_EQ(outcome.status, 0) << outcome.screen;
    EXPECT_EQ(slurp(dir_ / "out.txt"), "abfghij\r\n12\r\n") << outcome.screen;
    EXPECT_NE(outcome.screen.find(" RECORDS IN       :  2"), std::string::npos) << outcome.screen;
  }
}

TEST_F(HeadlessTest, OutputToFullDiskIsReportedAtTheClose) {
  std::ofstream(dir_ / "in.txt", std::ios::binary) << "abc\r\n";
  const Outcome outcome = runHeadless(dir_, answers({.output = "/dev/full"}));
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

TEST_F(HeadlessTest, QuitAtTheViewerLeavesTheEarlierRecords) {
  std::ofstream(dir_ / "in.txt", std::ios::binary) << "abcdefghij\r\n12345\r\nxyz\r\n";
  const Outcome outcome = runHeadless(dir_, answers({.begin = 2, .end = 4, .view = true}) + "yq");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.screen.find("\n12345\n15\n View next record too?  (Y/N)\n"), std::string::npos)
      << outcome.screen;
  EXPECT_EQ(slurp(dir_ / "out.txt"), "aefghij\r\n");
}

// The glyphs of a row of the printed screen, one for each cell: a row is
// UTF-8, one code point to a cell.
std::vector<std::string> glyphsOf(const std::string& row) {
  std::vector<std::string> glyphs;
  for (std::size_t at = 0; at < row.size();) {
    const auto lead = static_cast<unsigned char>(row[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    glyphs.push_back(row.substr(at, length));
    at += length;
  }
  return glyphs;
}

// Under --utf8 the viewer shows characters, one to a cell, under the ruler's
// columns: the cut's first column, 11, is the one after the ruler's "10"; a
// character no cell can show as it is takes one cell all the same, by its
// stand-in.
TEST_F(HeadlessTest, UnderUtf8TheViewerShowsCharactersUnderTheRuler) {
  std::ofstream(dir_ / "in.txt", std::ios::binary) << "M\xc3\xbcller    0042\r\nSmith     0043\r\n"
                                                   << "\xe4\xb8\xad"
                                                      "e\xcc\x81\xc2\x85\xff\x01\tza 0044\r\n";
  const struct {
    const char* keys;  // at the viewer's questions
    const char* before;
    const char* after;
    const char* written;  // the records before the one on view
  } cases[] = {
      {"q", "Müller    0042", "Müller", ""},
      {"Yyq", "□e◌��☺○za 0044", "□e◌��☺○za", "M\xc3\xbcller    \r\nSmith     \r\n"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = runHeadless(
        dir_, answers({.begin = 11, .end = 14, .view = true}) + c.keys, {.arguments = {"--utf8"}});
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    std::vector<std::string> rows;
    std::istringstream lines(outcome.screen);
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_GE(rows.size(), 19u) << outcome.screen;
    EXPECT_EQ(rows[3], "Columns count UTF-8 characters (--utf8)");
    const std::vector<std::string> ruler = glyphsOf(rows[15]);
    const std::vector<std::string> before = glyphsOf(rows[16]);
    ASSERT_EQ(before.size(), 14u) << rows[16];
    EXPECT_EQ(rows[16], c.before);
    EXPECT_EQ(rows[17], c.after);
    EXPECT_EQ(ruler[8] + ruler[9] + ruler[10], "10 ") << rows[15];
    EXPECT_EQ(before[9] + before[10] + before[11], " 00") << rows[16];
    EXPECT_EQ(rows[18], " View next record too?  (Y/N)");
    EXPECT_EQ(slurp(dir_ / "out.txt"), c.written);
  }
}

// A record of 0 to 400 bytes of any value but 13 and 26, not ending in a 10
// (which would take the 13 after it into the record).
std::string plainRecord(std::mt19937& random) {
  std::string record(std::uniform_int_distribution<std::size_t>(0, 400)(random), ' ');
  for (char& c : record) {
    int byte;
    do {
      byte = std::uniform_int_distribution<int>(1, 255)(random);
    } while (byte == 13 || byte == 26);
    c = static_cast<char>(byte);
  }
  if (!record.empty() && record.back() == 10) record.back() = 'z';
  return record;
}

// The whole program against the tests' own statement of the rule, on generated
// files: every record at least endColumn long loses exactly that range, every
// shorter one is unchanged, and there are as many records out as in.
TEST_F(HeadlessTest, AgreesWithAnOracleOnGeneratedFiles) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 12; ++trial) {
    const int begin = std::uniform_int_distribution<int>(1, 255)(random);
    const int end = std::uniform_int_distribution<int>(begin, 255)(random);
    std::string input, expected;
    const int count = std::uniform_int_distribution<int>(0, 300)(random);
    for (int i = 0; i < count; ++i) {
      std::string record = plainRecord(random);
      input += record + "\r\n";
      expected += varnok::testing::referenceCut(record, begin, end) + "\r\n";
    }
    std::ofstream(dir_ / "in.bin", std::ios::binary) << input;
    const Outcome outcome = runHeadless(
        dir_, answers({.input = "in.bin", .output = "out.bin", .begin = begin, .end = end}));
    ASSERT_EQ(outcome.status, 0) << outcome.screen;
    ASSERT_EQ(slurp(dir_ / "out.bin"), expected) << "columns " << begin << " to " << end;
    EXPECT_NE(outcome.screen.find(" RECORDS IN       :  " + std::to_string(count) +
                                  "\n RECORDS OUT      :  " + std::to_string(count) + "\n"),
              std::string::npos);
  }
}

// Many stretches of input (a file is read 256 KiB at a time) and many output
// buffers, so that the buffers written in the background and records that
// cross a stretch's end all take part; with dropped 0 bytes and lone 13s among
// the records, which leave the fast path for the record-by-record one.
TEST_F(HeadlessTest, AgreesWithAnOracleAcrossManyBuffers) {
  std::mt19937 random(11);
  std::string input, expected;
  std::size_t count = 0;
  while (input.size() < 7'000'000) {
    std::string record = plainRecord(random);
    const bool loneBefore = count % 89 == 1;
    if (loneBefore && !record.empty() && record.front() == 10) record.front() = 'y';  // a line end
    std::string written = record;
    if (count % 97 == 0) written.insert(written.size() / 2, 1, '\0');  // dropped
    input += written + (count % 89 == 0 ? "\r" : "\r\n");
    expected += varnok::testing::referenceCut(record, 10, 30) + "\r\n";
    ++count;
  }
  std::ofstream(dir_ / "big.bin", std::ios::binary) << input;
  const Outcome outcome =
      runHeadless(dir_, answers({.input = "big.bin", .output = "out.bin", .begin = 10, .end = 30}));
  ASSERT_EQ(outcome.status, 0) << outcome.screen;
  ASSERT_TRUE(slurp(dir_ / "out.bin") == expected) << "the output differs";
  EXPECT_NE(outcome.screen.find(" RECORDS IN       :  " + std::to_string(count) +
                                "\n RECORDS OUT      :  " + std::to_string(count) + "\n"),
            std::string::npos);
}

}  // namespace
