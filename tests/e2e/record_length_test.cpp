// The command line's --record-length, run as a script runs it: fixed-length
// records cut as the rule says, from a file and through a pipe, every byte
// data; the summary's counts; and the words it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/command_run.hpp"
#include "support/program.hpp"
#include "support/temporary_folder.hpp"
#include "support/text_files.hpp"

namespace {

namespace fs = std::filesystem;

using S = std::string;
using namespace std::string_literals;
using varnok::testing::Exit;
using varnok::testing::slurp;
using varnok::testing::Stream;

using Copy = varnok::testing::CommandRun;

// The rule restated: every `length` bytes a record, the rest a last one; a
// record at least `end` long loses `begin` to `end`; no line ends.
std::string expectedFixed(const std::string& input, std::size_t length, std::size_t begin,
                          std::size_t end) {
  // `length` must not be 0, or `at` would never advance and the loop would not end. `begin` must
  // be at least 1, since `begin - 1` on an unsigned 0 wraps round and would keep the whole record
  // as the first part.
  std::string output;
  for (std::size_t at = 0; at < input.size(); at += length) {
    const std::string record = input.substr(at, length);
    // With length 10 and columns 3 to 5, "abcdefghij" gives "ab" + "fghij". A record exactly `end`
    // bytes long is cut too: `substr(end)` at the very end of a string is empty, while past the
    // end it would throw, which the size test prevents.
    output += record.size() < end ? record : record.substr(0, begin - 1) + record.substr(end);
  }
  return output;
}

// Gives each test a folder of its own, in which it writes its input, runs the program and reads
// back what came out.
class RecordLengthTest : public ::testing::Test {
 protected:
  Copy run(std::vector<std::string> words, Stream input = Stream::inherited(),
           Stream output = Stream::inherited()) {
    return varnok::testing::runCommand(dir_, std::move(words), std::move(input), std::move(output));
  }
  Copy runPiped(std::vector<std::string> words, const std::string& bytes, Stream output) {
    return varnok::testing::runCommandPiped(dir_, std::move(words), bytes, std::move(output));
  }
  // The stream is a temporary, so the file is flushed and closed when the statement ends, before
  // any run reads it. Binary mode keeps every byte as given.
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  // Copies `input` from a file and from a pipe, and checks both against the rule.
  void expectTheRule(const std::string& what, const std::string& input, int length, int begin,
                     int end) {
    write("in.dat", input);
    // The file names are left out here because they differ between the two ways of running; `with`
    // puts them in after the length, giving for example --record-length 10 in.dat out.dat 3 5.
    const std::vector<std::string> words = {"--record-length", std::to_string(length),
                                            std::to_string(begin), std::to_string(end)};
    const auto with = [&](std::string in, std::string out) {
      std::vector<std::string> all = words;
      all.insert(all.begin() + 2, {std::move(in), std::move(out)});
      return all;
    };
    const std::string expected =
        expectedFixed(input, static_cast<std::size_t>(length), static_cast<std::size_t>(begin),
                      static_cast<std::size_t>(end));
    // Both runs happen while this array is filled, so in.dat must already be written. They use
    // different output files, so that neither result can stand in for the other.
    const struct {
      const char* how;
      Copy copy;
      const char* output;
    } ways[] = {
        {"named files", run(with("in.dat", "out.dat")), "out.dat"},
        {"from a pipe", runPiped(with("-", "-"), input, Stream::file("piped.dat")), "piped.dat"},
    };
    for (const auto& way : ways) {
      EXPECT_EQ(way.copy.status, 0) << what << ", " << way.how;
      EXPECT_EQ(way.copy.errors, "") << what << ", " << way.how;
      // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data.
      EXPECT_TRUE(slurp(dir_ / way.output) == expected) << what << ", " << way.how;
    }
  }

  // Must stay declared before `dir_`, which refers to this folder's path and is initialised after
  // it.
  varnok::testing::TemporaryFolder folder_{"record-length"};
  const fs::path& dir_ = folder_.path();
};

// A fixed seed gives the same bytes on every run, so a failure can be repeated.
std::string randomBytes(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
  return bytes;
}

TEST_F(RecordLengthTest, RecordsAreCutByTheRule) {
  // In "abcdefghij0123" the last record has 4 bytes, fewer than END 5, and stays whole; in
  // "abcdefghij012345" it has 6 and becomes "015". The literal with zero bytes needs its `s`
  // suffix, or it would end at the first one, and is split after \x1a because "abc" would be read
  // as more hex digits.
  const struct {
    const char* what;
    std::string input;
    int length, begin, end;
  } cases[] = {
      {"two records", "abcdefghij0123456789", 10, 3, 5},
      {"records shorter than END stay whole", "abcdefghij0123456789", 10, 5, 11},
      {"records exactly END long", "abcdefghij0123456789", 10, 8, 10},
      {"the whole record cut", "abcdefghij0123456789", 10, 1, 10},
      {"a last short record, not cut", "abcdefghij0123", 10, 3, 5},
      {"a last short record, cut", "abcdefghij012345", 10, 3, 5},
      {"0, 10, 13 and 26 are data",
       "\0\n\r\x1a"
       "abc\r\n\x1a\0\0\n\r\x1a"s,
       4, 2, 3},
      {"26 first ends nothing", "\x1a" + S(99, 'x'), 10, 1, 1},
      {"records of one byte", "abc", 1, 1, 1},
      {"records of one byte kept", "abc", 1, 2, 2},
      {"an empty file", "", 10, 1, 1},
      {"records of 32767 bytes across the stretches read", randomBytes(300000, 1), 32767, 10, 255},
      {"records of 7 bytes, many across the stretches", randomBytes(1 << 20, 2), 7, 2, 4},
      {"records of 80 bytes, 4 MB", randomBytes(4 << 20, 3), 80, 10, 20},
  };
  for (const auto& c : cases) expectTheRule(c.what, c.input, c.length, c.begin, c.end);
}

TEST_F(RecordLengthTest, SummaryCountsTheRecords) {
  // 25 bytes make records of 10, 10 and 5.
  write("in.dat", S(25, 'x'));
  const Copy copy = run({"--summary", "--record-length", "10", "in.dat", "out.dat", "1", "10"});
  ASSERT_EQ(copy.status, 0) << copy.errors;
  // The two records cut down to nothing still count as written, not as dropped.
  EXPECT_EQ(copy.errors,
            " RECORDS IN       :  3\n"
            " RECORDS OUT      :  3\n"
            " RECORDS DROPPED  :  0\n");
  // Columns 1 to 10 empty both full records; the last, shorter than 10, passes whole.
  EXPECT_EQ(slurp(dir_ / "out.dat"), S(5, 'x'));
}

TEST_F(RecordLengthTest, WrongWordsAreAWrongCommandLine) {
  write("in.dat", "abc");
  // The word after the option is taken as its value whatever it looks like, so "-5" and even
  // "in.dat" are quoted back in the message.
  const struct {
    std::vector<std::string> words;
    const char* message;
  } cases[] = {
      {{"--record-length", "10", "--lf", "in.dat", "out.dat", "1", "2"},
       "--record-length and --lf do not go together"},
      {{"--lf", "--record-length=10", "in.dat", "out.dat", "1", "2"},
       "--record-length and --lf do not go together"},
      {{"--record-length", "0", "in.dat", "out.dat", "1", "2"},
       "--record-length must be 1 - 32767, not '0'"},
      {{"--record-length", "32768", "in.dat", "out.dat", "1", "2"},
       "--record-length must be 1 - 32767, not '32768'"},
      {{"--record-length", "-5", "in.dat", "out.dat", "1", "2"},
       "--record-length must be 1 - 32767, not '-5'"},
      {{"--record-length=ten", "in.dat", "out.dat", "1", "2"},
       "--record-length must be 1 - 32767, not 'ten'"},
      {{"--record-length", "in.dat", "out.dat", "1", "2"},
       "--record-length must be 1 - 32767, not 'in.dat'"},
      {{"in.dat", "out.dat", "1", "2", "--record-length"},
       "--record-length needs a number of bytes"},
  };
  for (const auto& c : cases) {
    const Copy copy = run(c.words);
    EXPECT_EQ(copy.status, 2) << c.message;
    EXPECT_EQ(copy.errors, "varnok: "s + c.message + "\nTry 'varnok --help'.\n");
    // The cases share one folder, so an output file left by one would also fail those after it.
    EXPECT_FALSE(fs::exists(dir_ / "out.dat")) << c.message;
  }
}

TEST_F(RecordLengthTest, NumberFormsOfAnAnswerGiveTheLength) {
  write("in.dat", "abcdefghijklmnop");
  // Each form means 8, so the 16 bytes split into "abcdefgh" and "ijklmnop", and each record loses
  // its first two.
  for (const char* length : {"&H8", "8", "8E0", "--record-length=8"}) {
    // Searching back from position 0 can match only at the start, so this asks whether the word
    // already carries the option's name.
    const bool joined = S(length).rfind("--", 0) == 0;
    std::vector<std::string> words = {"in.dat", "out.dat", "1", "2"};
    if (joined) {
      words.insert(words.begin(), length);
    } else {
      words.insert(words.begin(), {"--record-length", length});
    }
    const Copy copy = run(words);
    ASSERT_EQ(copy.status, 0) << length << ": " << copy.errors;
    EXPECT_EQ(slurp(dir_ / "out.dat"), "cdefghklmnop") << length;
  }
}

}  // namespace
