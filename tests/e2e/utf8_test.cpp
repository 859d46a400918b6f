// The command line's --utf8, run as a script runs it and as the dialogue it
// starts: columns count characters as the reference counts them, in every
// record rule and in each of the three forms (named files, the filter, the
// dialogue headless with piped answers); the limit still in bytes, and every
// message that of the copy without it.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "support/utf8_text.hpp"

namespace {

namespace fs = std::filesystem;

using S = std::string;
using namespace std::string_literals;
using varnok::testing::ReferenceColumns;
using varnok::testing::slurp;
using varnok::testing::Stream;

using Copy = varnok::testing::CommandRun;

// How the records are framed: by default, --lf or --record-length N.
struct Framing {
  bool lf = false;
  int recordLength = 0;

  std::vector<std::string> words() const {
    if (lf) return {"--lf"};
    if (recordLength != 0) return {"--record-length", std::to_string(recordLength)};
    return {};
  }
  std::string name() const {
    std::string all = "--utf8";
    for (const std::string& word : words()) all += " " + word;
    return all;
  }
};

// What a copy should give, by the reference: the output, whether a record
// was too long, and by default the LFs the records held as data.
struct Expected {
  std::string output;
  bool tooLong = false;
  std::size_t lineFeedsInData = 0;
};

Expected expectedOf(const std::string& input, const Framing& framing, int begin, int end) {
  const ReferenceColumns characters = ReferenceColumns::characters;
  if (framing.recordLength != 0) {
    return {varnok::testing::referenceFixedLengthOutput(
        input, static_cast<std::size_t>(framing.recordLength), begin, end, characters)};
  }
  if (framing.lf) {
    return {varnok::testing::referenceLineFeedOutput(input, begin, end, characters),
            varnok::testing::referenceLineFeedRecords(input).tooLong};
  }
  const varnok::testing::ReferenceSplit split = varnok::testing::referenceRecords(input);
  std::size_t lineFeeds = 0;
  for (const varnok::testing::ReferenceRecord& record : split.records) {
    lineFeeds +=
        static_cast<std::size_t>(std::count(record.bytes.begin(), record.bytes.end(), '\n'));
  }
  return {varnok::testing::referenceOutput(input, begin, end, characters), split.tooLong,
          lineFeeds};
}

// Whether `got` is `expected`; where not, the first byte that differs and the
// bytes about it, not the whole of outputs of megabytes.
::testing::AssertionResult sameBytes(const std::string& got, const std::string& expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  const auto first = static_cast<std::size_t>(
      std::mismatch(
          got.begin(),
          got.begin() + static_cast<std::ptrdiff_t>(std::min(got.size(), expected.size())),
          expected.begin())
          .first -
      got.begin());
  const std::size_t from = first < 20 ? 0 : first - 20;
  return ::testing::AssertionFailure()
         << got.size() << " bytes where the reference gives " << expected.size() << "; from byte "
         << from << ": " << ::testing::PrintToString(got.substr(from, 60))
         << " where the reference has " << ::testing::PrintToString(expected.substr(from, 60));
}

// The rows of a headless screen.
std::vector<std::string> rowsOf(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream lines(screen);
  for (std::string row; std::getline(lines, row);) rows.push_back(row);
  return rows;
}

class Utf8Test : public ::testing::Test {
 protected:
  Copy run(std::vector<std::string> words, Stream input = Stream::inherited(),
           Stream output = Stream::inherited()) {
    return varnok::testing::runCommand(dir_, std::move(words), std::move(input), std::move(output));
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  // The words of a copy: --utf8, the framing's, then `rest`.
  static std::vector<std::string> with(const Framing& framing, std::vector<std::string> rest) {
    std::vector<std::string> words = {"--utf8"};
    for (const std::string& word : framing.words()) words.push_back(word);
    words.insert(words.end(), rest.begin(), rest.end());
    return words;
  }

  // Copies `input` with --utf8 in the framing, from named files, as a filter
  // and, for columns the dialogue takes, through the dialogue; each output and
  // status must be the reference's, and on the command line standard error
  // holds what the copy without --utf8 says: nothing, the notice of LFs read as
  // data, or the failure of a record too long.
  void expectTheRule(const std::string& what, const std::string& input, const Framing& framing,
                     int begin, int end) {
    write("in.txt", input);
    fs::remove(dir_ / "dialogue.txt");
    const Expected expected = expectedOf(input, framing, begin, end);
    const std::string first = std::to_string(begin);
    const std::string last = std::to_string(end);
    const std::string trace = what + ", " + framing.name() + ", columns " + first + " to " + last;
    const struct {
      const char* how;
      Copy copy;
      const char* output;
    } ways[] = {
        {"named files", run(with(framing, {"in.txt", "out.txt", first, last})), "out.txt"},
        {"the filter",
         run(with(framing, {"-", "-", first, last}), Stream::file("in.txt"),
             Stream::file("filtered.txt")),
         "filtered.txt"},
    };
    const std::string notice = expected.lineFeedsInData == 0
                                   ? ""
                                   : "varnok: the input's lines end with LF alone (" +
                                         std::to_string(expected.lineFeedsInData) +
                                         " of them), read as data of one record; try --lf\n";
    for (const auto& way : ways) {
      EXPECT_EQ(way.copy.status, expected.tooLong ? 1 : 0) << trace << ", " << way.how;
      EXPECT_TRUE(sameBytes(slurp(dir_ / way.output), expected.output)) << trace << ", " << way.how;
      if (expected.tooLong) {
        EXPECT_NE(way.copy.errors.find("(error 5)\n"), std::string::npos)
            << trace << ", " << way.how;
      } else {
        EXPECT_EQ(way.copy.errors, notice) << trace << ", " << way.how;
      }
    }
    if (end > 255 || expected.tooLong) return;
    const Copy dialogue = varnok::testing::runCommandPiped(
        dir_, with(framing, {}), "in.txt\rdialogue.txt\r" + first + "\r" + last + "\rn\r\r",
        Stream::file("screen"));
    EXPECT_EQ(dialogue.status, 0) << trace << ", the dialogue: " << dialogue.errors;
    EXPECT_TRUE(sameBytes(slurp(dir_ / "dialogue.txt"), expected.output))
        << trace << ", the dialogue";
  }

  varnok::testing::TemporaryFolder folder_{"utf8"};
  const fs::path& dir_ = folder_.path();
};

S times(std::size_t count, const S& text) {
  S all;
  for (std::size_t i = 0; i < count; ++i) all += text;
  return all;
}

const S kE = "\xC3\xA9";  // é, two bytes

// What only the whole program shows: the reader's stretches, the limit, the
// columns past the dialogue's.
TEST_F(Utf8Test, EdgeCasesAreTheRule) {
  const Framing byDefault, lf{.lf = true};
  // é on the last byte of the first stretch read (256 KiB) and the first of
  // the next, in a record that begins before it.
  const S acrossTheStretch = times(256 * 1024 / 64 - 1, S(62, 'a') + "\r\n") + S(63, 'b') + kE +
                             "cdefgh\r\n" + times(100, kE + "xyz\r\n");
  const struct {
    const char* what;
    std::string input;
    Framing framing;
    int begin, end;
  } cases[] = {
      {"the README's example", "Jos" + kE + " 12\r\n", byDefault, 4, 4},
      {"NULs among the bytes of characters",
       "Jos\xC3" + S(1, '\0') + "\xA9 12\r\n\xE2\0\x82\0\xAC\r\n"s, byDefault, 1, 4},
      {"a character across the first stretch read", acrossTheStretch, byDefault, 64, 64},
      {"LF text: a character across the first stretch read",
       times(256 * 1024 / 64 - 1, S(63, 'a') + "\n") + S(63, 'b') + kE + "cdefgh\n", lf, 63, 65},
      {"records of 64 bytes: a character across the first stretch read",
       times(256 * 1024 / 64 - 1, S(64, 'a')) + S(63, 'b') + kE + S(63, 'c'),
       Framing{.recordLength = 64}, 64, 64},
      {"16384 characters in 32767 bytes", times(16383, kE) + "x\r\nabc\r\n", byDefault, 16383,
       16384},
      {"16384 characters in 32768 bytes are too long", "abc\r\n" + times(16384, kE) + "\r\n",
       byDefault, 1, 1},
      {"LF text: 16384 characters in 32768 bytes are too long", "abc\n" + times(16384, kE) + "\n",
       lf, 1, 1},
      {"columns past 255", times(400, kE) + "\r\n" + S(300, 'x') + "\r\n", byDefault, 300, 301},
  };
  for (const auto& c : cases) expectTheRule(c.what, c.input, c.framing, c.begin, c.end);
}

// --summary and the failures say what they say without --utf8, and the
// dialogue names the rule on row 4.
TEST_F(Utf8Test, MessagesAreThoseOfTheByteCopyAndRowFourNamesTheRule) {
  write("in.txt", "Jos" + kE + " 12\r\n" + "Ann 34\r\n");
  write("long.txt", times(16384, kE) + "\r\n");
  const std::vector<std::vector<std::string>> words = {
      // Columns that split no character, where the copy by bytes says so.
      {"--summary", "in.txt", "out.txt", "1", "3"},
      {"missing.txt", "out.txt", "4", "4"},
      {"long.txt", "out.txt", "1", "1"},
      {"in.txt", "in.txt", "1", "1"},
      {"in.txt", "out.txt", "5", "4"},
  };
  for (const std::vector<std::string>& bytes : words) {
    std::vector<std::string> characters = bytes;
    characters.insert(characters.begin(), "--utf8");
    const Copy byBytes = run(bytes);
    const Copy byCharacters = run(characters);
    EXPECT_EQ(byCharacters.status, byBytes.status) << characters[1];
    EXPECT_EQ(byCharacters.errors, byBytes.errors) << characters[1];
  }

  const Framing framings[] = {{}, {.lf = true}, {.recordLength = 10}};
  for (const Framing& framing : framings) {
    fs::remove(dir_ / "dialogue.txt");
    const Copy dialogue = varnok::testing::runCommandPiped(
        dir_, with(framing, {}), "in.txt\rdialogue.txt\r4\r4\rn\r\r", Stream::file("screen"));
    ASSERT_EQ(dialogue.status, 0) << framing.name() << dialogue.errors;
    const std::vector<std::string> rows = rowsOf(slurp(dir_ / "screen"));
    ASSERT_GE(rows.size(), 4u);
    EXPECT_NE(rows[3].find("UTF-8 characters"), std::string::npos) << rows[3];
    for (const std::string& word : framing.words()) {
      if (word.front() == '-') {
        EXPECT_NE(rows[3].find(word), std::string::npos) << rows[3];
      }
    }
    EXPECT_NE(rows[3].find("--utf8)"), std::string::npos) << rows[3];
  }
}

// Random text of characters, bytes that are none, line ends, 0 and 26, in
// blocks of trials, each from a seed of its own: the quick check takes the
// first block, the long tests the others. Each trial one framing, in turn.
class Utf8RandomText : public Utf8Test, public ::testing::WithParamInterface<int> {};

TEST_P(Utf8RandomText, RandomInputsAreTheRule) {
  constexpr int kTrials = 24;
  for (int trial = GetParam() * kTrials; trial < (GetParam() + 1) * kTrials; ++trial) {
    std::mt19937 random(20270106 + static_cast<unsigned>(trial));
    Framing framing;
    if (trial % 3 == 1) framing.lf = true;
    if (trial % 3 == 2) framing.recordLength = std::uniform_int_distribution<int>(1, 24)(random);
    const varnok::testing::Utf8Mix mix{
        .lineEnds = std::uniform_int_distribution<int>(3, 40)(random),
        // 26 ends the data by default: seldom there.
        .specials = framing.lf || framing.recordLength != 0 ? 30 : 200,
        .badBytes = std::uniform_int_distribution<int>(2, 12)(random),
        .characters = std::uniform_int_distribution<int>(1, 4)(random)};
    const std::string input = varnok::testing::randomUtf8Text(
        random, std::uniform_int_distribution<std::size_t>(0, 600)(random), mix);
    const int begin = std::uniform_int_distribution<int>(1, 10)(random);
    const int end = std::uniform_int_distribution<int>(begin, 14)(random);
    expectTheRule("trial " + std::to_string(trial), input, framing, begin, end);
    if (::testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Quick, Utf8RandomText, ::testing::Values(0));
INSTANTIATE_TEST_SUITE_P(Long, Utf8RandomText, ::testing::Range(1, 25));

}  // namespace
