// The command line's --lf, run as a script runs it: LF text copied byte for
// byte as the rule the tests share says, from a file and through a pipe, on
// the edge cases of the rule and on random bytes; and the hint that a copy
// without --lf gives when LF lines made one record too long.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/command_run.hpp"
#include "support/program.hpp"
#include "support/reference_rules.hpp"
#include "support/temporary_folder.hpp"
#include "support/text_files.hpp"

namespace {

namespace fs = std::filesystem;

using S = std::string;
using namespace std::string_literals;
using varnok::testing::slurp;

constexpr const char* kHint = "varnok: lines that end with LF alone make one record; try --lf\n";

using varnok::testing::Exit;
using varnok::testing::Stream;

using Copy = varnok::testing::CommandRun;

class LineFeedTextTest : public ::testing::Test {
 protected:
  Copy run(std::vector<std::string> words, Stream input = Stream::inherited(),
           Stream output = Stream::inherited()) {
    return varnok::testing::runCommand(dir_, std::move(words), std::move(input), std::move(output));
  }
  Copy runPiped(std::vector<std::string> words, const std::string& bytes, Stream output) {
    return varnok::testing::runCommandPiped(dir_, std::move(words), bytes, std::move(output));
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  // Copies `input` with --lf from a file and from a pipe (read as it comes),
  // and checks each output and status against the rule.
  void expectTheRule(const std::string& what, const std::string& input, int begin, int end) {
    write("in.txt", input);
    const std::string first = std::to_string(begin);
    const std::string last = std::to_string(end);
    const varnok::testing::ReferenceSplit split = varnok::testing::referenceLineFeedRecords(input);
    const std::string expected = varnok::testing::referenceLineFeedOutput(input, begin, end);
    const struct {
      const char* how;
      Copy copy;
      const char* output;
    } ways[] = {
        {"named files", run({"--lf", "in.txt", "out.txt", first, last}), "out.txt"},
        {"from a pipe", runPiped({"--lf", "-", "-", first, last}, input, Stream::file("piped.txt")),
         "piped.txt"},
    };
    for (const auto& way : ways) {
      EXPECT_EQ(way.copy.status, split.tooLong ? 1 : 0) << what << ", " << way.how;
      EXPECT_TRUE(slurp(dir_ / way.output) == expected) << what << ", " << way.how;
      if (split.tooLong) {
        EXPECT_NE(way.copy.errors.find("(error 5)\n"), std::string::npos)
            << what << ", " << way.how;
        EXPECT_EQ(way.copy.errors.find(kHint), std::string::npos) << what << ", " << way.how;
      } else {
        EXPECT_EQ(way.copy.errors, "") << what << ", " << way.how;
      }
    }
  }

  varnok::testing::TemporaryFolder folder_{"lf"};
  const fs::path& dir_ = folder_.path();
};

// The record rule given alone starts the dialogue with it, named on row 4:
// a Linux text file of many lines is read line by line (without it, all one
// record and too long), fixed-length records by their length.
TEST_F(LineFeedTextTest, TheRuleAloneStartsTheDialogueWithIt) {
  S lines;
  for (int i = 0; i < 2000; ++i) lines += "abcdefghij " + std::to_string(i % 10) + "\n";
  write("in.txt", lines);
  write("fixed.dat", "abcdefghij0123456789");
  const struct {
    std::vector<std::string> words;
    const char* input;
    const char* rule;
    std::string expected;
  } cases[] = {
      {{"--lf"},
       "in.txt",
       "Records end at LF (--lf)",
       varnok::testing::referenceLineFeedOutput(lines, 3, 5)},
      {{"--record-length", "10"},
       "fixed.dat",
       "Records of 10 bytes, no line ends (--record-length 10)",
       "abfghij0156789"},
  };
  for (const auto& c : cases) {
    const Copy copy =
        runPiped(c.words, S(c.input) + "\rout.txt\r3\r5\rn\r\r", Stream::file("screen"));
    EXPECT_EQ(copy.status, 0) << c.rule << copy.errors;
    EXPECT_TRUE(slurp(dir_ / "out.txt") == c.expected) << c.rule;
    const S screen = slurp(dir_ / "screen");
    const std::size_t row4 = [&] {
      std::size_t at = 0;
      for (int row = 1; row < 4; ++row) at = screen.find('\n', at) + 1;
      return at;
    }();
    EXPECT_EQ(screen.substr(row4, screen.find('\n', row4) - row4), c.rule) << screen;
  }
}

// A 32767-byte line whose 13 is the last byte of the first 256 KiB, the first
// stretch a file is read in, and whose 10 starts the next.
std::string longLineAcrossTheFirstStretch() {
  const std::size_t start = 256 * 1024 - 1 - 32767;  // of the long line
  std::string input;
  while (input.size() + 1024 < start) input += S(1023, 'z') + "\n";
  input += S(start - 1 - input.size(), 'w') + "\n";
  return input + S(32767, 'y') + "\r\n" + "after\n";
}

TEST_F(LineFeedTextTest, EdgeCasesAreTheRule) {
  std::string numbers;
  for (int i = 1; i <= 20000; ++i) numbers += std::to_string(i) + "\n";
  const struct {
    const char* what;
    std::string input;
    int begin, end;
  } cases[] = {
      {"LF lines", "abcdefghij\n12345\n", 3, 5},
      {"CR LF lines", "abcdefghij\r\n12345\r\n", 3, 5},
      {"a lone CR is data", "ab\rcdefgh\n\rx\n", 3, 5},
      {"a CR then CR LF", "abcdef\r\r\n", 7, 7},
      {"0 and 26 are data",
       "a\0bcdef\x1a"
       "gh\n\x1a\n\0\n"s,
       2, 4},
      {"no final LF", "abcdefgh\nxyz", 2, 3},
      {"no final LF after a CR", "abcdefgh\nxyz\r", 2, 4},
      {"empty lines", "\n\n\r\n\nabc\n", 1, 1},
      {"an empty file", "", 1, 1},
      {"a line exactly END long", "abcdefghij\nabcdefghij\r\n", 3, 10},
      {"a line one shorter than END", "abcdefghi\nabcdefghi\r\n", 3, 10},
      {"a line of 32767 bytes", S(32767, 'x') + "\n" + S(32767, 'y') + "\r\nabc\n", 10, 20},
      {"a last line of 32767 bytes", "abc\n" + S(32767, 'x'), 255, 255},
      {"a line of 32768 bytes", "first line\n" + S(32768, 'x') + "\nnot read\n", 1, 2},
      {"a line of 32767 bytes and a lone CR", "first line\n" + S(32767, 'x') + "\r", 1, 2},
      {"numbers, as seq writes them", numbers, 1, 1},
      {"a CR LF across the first stretch read", longLineAcrossTheFirstStretch(), 10, 20},
  };
  for (const auto& c : cases) expectTheRule(c.what, c.input, c.begin, c.end);
}

// The random inputs come in blocks of five trials, each trial from a seed of
// its own: the quick check takes the first block, the long tests the others.
class LineFeedRandomText : public LineFeedTextTest, public ::testing::WithParamInterface<int> {};

TEST_P(LineFeedRandomText, RandomInputsAreTheRule) {
  const char alphabet[] = {'a', 'b', 'c', '\n', '\n', '\r', '\0', '\x1a', '\xff'};
  for (int trial = GetParam() * 5; trial < GetParam() * 5 + 5; ++trial) {
    std::mt19937 random(20261225 + static_cast<unsigned>(trial));
    std::string input;
    const int pieces = std::uniform_int_distribution<int>(0, 400)(random);
    for (int i = 0; i < pieces; ++i) {
      if (std::uniform_int_distribution<int>(0, 50)(random) == 0) {
        // Now and then a line near the limit, with or without its CR.
        input += S(std::uniform_int_distribution<std::size_t>(32000, 32767)(random), 'L');
        input += i % 2 == 0 ? "\r\n" : "\n";
      } else {
        input += alphabet[std::uniform_int_distribution<std::size_t>(0, 8)(random)];
      }
    }
    const int begin = std::uniform_int_distribution<int>(1, 6)(random);
    const int end = std::uniform_int_distribution<int>(begin, 8)(random);
    expectTheRule("trial " + std::to_string(trial), input, begin, end);
  }
}

// Twenty-five trials in all.
INSTANTIATE_TEST_SUITE_P(Quick, LineFeedRandomText, ::testing::Values(0));
INSTANTIATE_TEST_SUITE_P(Long, LineFeedRandomText, ::testing::Range(1, 5));

TEST_F(LineFeedTextTest, WithoutLfLineFeedsStayInTheRecordAndATooLongOneBringsTheHint) {
  write("short.txt", "1\n2\n3\n");
  ASSERT_EQ(run({"short.txt", "out.txt", "200", "200"}).status, 0);
  EXPECT_EQ(slurp(dir_ / "out.txt"), "1\n2\n3\n\r\n");

  std::string numbers;
  for (int i = 1; i <= 20000; ++i) numbers += std::to_string(i) + "\n";
  write("numbers.txt", numbers);
  const struct {
    const char* how;
    Copy copy;
  } tooLong[] = {
      {"named files", run({"numbers.txt", "out.txt", "1", "1"})},
      {"standard streams",
       run({"-", "-", "1", "1"}, Stream::file("numbers.txt"), Stream::file("out.txt"))},
  };
  for (const auto& [how, copy] : tooLong) {
    EXPECT_EQ(copy.status, 1) << how;
    // The failure's own line first, then the hint.
    const std::size_t hint = copy.errors.find(kHint);
    ASSERT_NE(hint, std::string::npos) << how << ": " << copy.errors;
    EXPECT_EQ(hint + std::string(kHint).size(), copy.errors.size()) << how;
    EXPECT_NE(copy.errors.substr(0, hint).find("(error 5)\n"), std::string::npos) << how;
  }

  // The notice of LF read as data is for a copy that ended well: here the
  // hint says it.
  for (const auto& [how, copy] : tooLong) {
    EXPECT_EQ(copy.errors.find("LF alone ("), std::string::npos) << how << ": " << copy.errors;
  }

  // No hint where --lf would not help: a long record without a 10, or --lf given.
  write("long.txt", S(40000, 'x') + "\r\n");
  write("long-lf.txt", S(40000, 'x') + "\n");
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"long.txt", "out.txt", "1", "1"},
        std::vector<std::string>{"--lf", "long-lf.txt", "out.txt", "1", "1"}}) {
    const Copy copy = run(words);
    EXPECT_EQ(copy.status, 1) << words[0];
    EXPECT_NE(copy.errors.find("(error 5)\n"), std::string::npos) << words[0];
    EXPECT_EQ(copy.errors.find(kHint), std::string::npos) << words[0];
  }
}

// A copy read by default whose records held 10s as data says how many, once,
// after it ended (after the summary); status and output as they were. In the
// dialogue the same words stand under the summary, after an empty row.
TEST_F(LineFeedTextTest, LineFeedsReadAsDataAreNamedOnceAfterTheCopy) {
  const S lines = "AAAAA1234567890\nBBBBB1234567890\nCCCCC1234567890\n";
  write("lf.txt", lines);
  S crlf;
  for (int i = 0; i < 5000; ++i) crlf += "abcdefghij " + std::to_string(i) + "\r\n";
  write("crlf.txt", crlf);
  // 3000 records, each with a 10 of its own, over more than one read.
  S mixed;
  for (int i = 0; i < 3000; ++i) mixed += S(100, 'm') + "\n" + std::to_string(i) + "\r\n";
  write("mixed.txt", mixed);
  const S expectedLf = "AAAAA1567890\nBBBBB1234567890\nCCCCC1234567890\n\r\n";
  const auto notice = [](int count) {
    return "varnok: the input's lines end with LF alone (" + std::to_string(count) +
           " of them), read as data of one record; try --lf\n";
  };
  const struct {
    const char* how;
    Copy copy;
    const char* output;
    std::string errors;
  } cases[] = {
      {"named files", run({"lf.txt", "out1.txt", "7", "9"}), "out1.txt", notice(3)},
      {"standard streams",
       run({"-", "-", "7", "9"}, Stream::file("lf.txt"), Stream::file("out2.txt")), "out2.txt",
       notice(3)},
      {"with the summary", run({"--summary", "lf.txt", "out3.txt", "7", "9"}), "out3.txt",
       " RECORDS IN       :  1\n RECORDS OUT      :  1\n RECORDS DROPPED  :  0\n" + notice(3)},
      {"a 10 in every record", run({"mixed.txt", "out4.txt", "1", "1"}), "out4.txt", notice(3000)},
      {"CR LF text", run({"crlf.txt", "out5.txt", "1", "1"}), "out5.txt", ""},
      {"--lf", run({"--lf", "lf.txt", "out6.txt", "7", "9"}), "out6.txt", ""},
      {"--record-length", run({"--record-length", "16", "lf.txt", "out7.txt", "7", "9"}),
       "out7.txt", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.copy.status, 0) << c.how;
    EXPECT_EQ(c.copy.errors, c.errors) << c.how;
  }
  EXPECT_EQ(slurp(dir_ / "out1.txt"), expectedLf);
  EXPECT_EQ(slurp(dir_ / "out2.txt"), expectedLf);
  EXPECT_EQ(slurp(dir_ / "out3.txt"), expectedLf);

  // The dialogue: rows 22 and 23, under the summary and an empty row 21.
  const Copy dialogue = runPiped({}, "lf.txt\rout8.txt\r7\r9\rn\r\r", Stream::file("screen"));
  EXPECT_EQ(dialogue.status, 0) << dialogue.errors;
  EXPECT_EQ(slurp(dir_ / "out8.txt"), expectedLf);
  std::vector<S> rows;
  {
    std::istringstream screen(slurp(dir_ / "screen"));
    for (S row; std::getline(screen, row);) rows.push_back(row);
  }
  ASSERT_GE(rows.size(), 23u);
  EXPECT_EQ(rows[17], " RECORDS IN       :  1");
  EXPECT_EQ(rows[20], "");
  EXPECT_EQ(rows[21],
            " The input's lines end with LF alone (3 of them), read as data of one record;");
  EXPECT_EQ(rows[22], " try --lf");
  // Nothing of it where there was nothing to say.
  const Copy plain = runPiped({}, "crlf.txt\rout9.txt\r1\r1\rn\r\r", Stream::file("screen2"));
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(slurp(dir_ / "screen2").find("LF alone"), std::string::npos);
}

}  // namespace
