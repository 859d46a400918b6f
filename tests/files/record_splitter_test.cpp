/*
 * Checks how RecordSplitter cuts a byte stream into records under two rules: records ended by 13
 * or 13 10, and LF text ended by 10 or 13 10. A stepped source feeds the input in small pieces, so
 * that record contents and line ends fall across reads, and the tests expect the same result for
 * each combination of step and buffer size. Expected records come from tables written by hand or,
 * for random input, from the shared reference rules. Reading loops ask atEnd() before
 * readRecord(), since a read past the end raises failure 62. The last test compares the
 * sixteen-byte scans with the byte-at-a-time ones directly, without a splitter.
 */
#include "files/record_splitter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "files/special_bytes.hpp"
#include "support/reference_rules.hpp"

namespace varnok {
namespace {

// Gives the bytes in pieces of at most `step` bytes, whatever room there is.
class SteppedSource : public BufferedSource {
 public:
  SteppedSource(std::string bytes, std::size_t step, std::size_t buffer = 65536)
      : BufferedSource(buffer), bytes_(std::move(bytes)), step_(step) {}
  std::size_t read(char* into, std::size_t capacity) override {
    // The smallest of the three limits wins: 8 bytes with step 3 and capacity 5 come as 3, 3, 2
    // and then 0 for each further call. All three must have the type std::size_t, or the
    // initializer list would not compile.
    const std::size_t count = std::min({step_, capacity, bytes_.size() - at_});
    bytes_.copy(into, count, at_);
    at_ += count;
    return count;
  }

 private:
  std::string bytes_;
  std::size_t step_;
  // Index of the next byte to give. It never passes bytes_.size(), so the unsigned subtraction in
  // read() cannot wrap.
  std::size_t at_ = 0;
};

// Reads until atEnd() and makes a string of each record before asking for the next one. A Failure
// raised by the splitter passes through to the caller, so inputs that should fail go through
// failureOfReadingAll instead.
std::vector<std::string> split(const std::string& bytes, std::size_t step, std::size_t buffer,
                               LineEnds ends = LineEnds::crOrCrLf) {
  SteppedSource source(bytes, step, buffer);
  RecordSplitter splitter(source, ends);
  std::vector<std::string> records;
  while (!splitter.atEnd()) records.emplace_back(splitter.readRecord());
  return records;
}

struct SplitCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> records;
  // GoogleTest finds this friend by argument-dependent lookup and prints the case's name in its
  // messages, not its raw bytes.
  friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

class RecordSplitterTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(RecordSplitterTest, SameRecordsForEverySplitOfTheInput) {
  const SplitCase& c = GetParam();
  for (std::size_t buffer : {1u, 2u, 3u, 5u, 64u}) {
    // Going one past the length gives even the empty input one round, with step 1. With step 1 a
    // 13 and its 10 always come from two separate reads.
    for (std::size_t step = 1; step <= c.bytes.size() + 1; ++step) {
      EXPECT_EQ(split(c.bytes, step, buffer), c.records) << "buffer " << buffer << " step " << step;
    }
  }
}

using S = std::string;
// A 13 right after a 10 that belongs to the record is data, so "a\n\r\rb" keeps the first 13 and
// ends at the second, giving "a\n\r" and "b". After a 13 just one 10 is taken, so a second 10
// starts the next record. Inputs that hold a 0 need an explicit length, as a plain literal would
// stop there. The literals are broken after \x1a because a following a, b, c, d, e or f would be
// read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordSplitterTest,
    ::testing::Values(
        SplitCase{"Empty", "", {}},
        SplitCase{"OnlyEndMark",
                  "\x1a"
                  "abc\r\n",
                  {}},
        SplitCase{"CrLf", "ab\r\ncd\r\n", {"ab", "cd"}},
        SplitCase{"CrAlone", "ab\rcd\r", {"ab", "cd"}},
        SplitCase{"LastLineWithoutLineEnd", "ab\r\ncd", {"ab", "cd"}},
        SplitCase{"EmptyRecords", "\r\n\r\r\n", {"", "", ""}},
        SplitCase{"LineFeedAloneStaysInRecord", "ab\ncd\n", {"ab\ncd\n"}},
        SplitCase{"CrAfterLineFeedStaysInRecord", "ab\n\rcd\r\nef", {"ab\n\rcd", "ef"}},
        SplitCase{"SecondCrAfterLineFeedEndsRecord", "a\n\r\rb", {"a\n\r", "b"}},
        SplitCase{"OnlyOneLineFeedIsTaken", "ab\r\n\ncd\r", {"ab", "\ncd"}},
        SplitCase{"NulIsDropped", S("a\0b\r\n\0\0\r\n", 9), {"ab", ""}},
        SplitCase{"NulBeforeCrAfterLineFeed", S("a\n\0\rb", 5), {"a\n\rb"}},
        SplitCase{"EndMarkEndsRecordAndData",
                  "ab\r\ncd\x1a"
                  "ef\r\n",
                  {"ab", "cd"}},
        SplitCase{"EndMarkRightAfterCr", "ab\r\x1a\n", {"ab"}},
        SplitCase{"HighBytesAndControlBytesPass", "\x01\t\xff\x7f\r\n", {"\x01\t\xff\x7f"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The limit counts the record's own bytes, not its line end: 32767 bytes plus 13 10 pass, and one
// byte more raises failure 5.
TEST(RecordSplitter, RecordOf32767BytesReadsAndOneMoreFailsWith5) {
  const std::string longest(32767, 'x');
  EXPECT_EQ(split(longest + "\r\n", 4096, 65536), std::vector<std::string>{longest});
  EXPECT_EQ(split(longest, 70000, 65536), std::vector<std::string>{longest});
  // With 1000 the record is far longer than the buffer size asked for; with 65536 it is shorter.
  // The limit must hold in both cases.
  for (std::size_t buffer : {1000u, 65536u}) {
    SteppedSource source(longest + "x\r\n", 4096, buffer);
    RecordSplitter splitter(source);
    try {
      splitter.readRecord();
      // Reached only if nothing was raised; without it the test would pass silently in that case.
      ADD_FAILURE() << "a record of 32768 bytes was read";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.failureNumber, 5);
    }
  }
}

// The number of a Failure raised by reading every record, or 0.
int failureOfReadingAll(const std::string& bytes, std::size_t step, std::size_t buffer,
                        LineEnds ends, bool* heldLineFeed = nullptr) {
  SteppedSource source(bytes, step, buffer);
  RecordSplitter splitter(source, ends);
  try {
    while (!splitter.atEnd()) splitter.readRecord();
  } catch (const Failure& failure) {
    // Asked after the failure, while the splitter is still alive. When all records read well, the
    // caller's flag is left as it was.
    if (heldLineFeed != nullptr) *heldLineFeed = splitter.tooLongHeldLineFeed();
    return failure.failureNumber;
  }
  return 0;
}

TEST(RecordSplitter, ATooLongRecordTellsWhetherItHeldALineFeed) {
  std::string lines;
  // The numbers and their 10s make 108890 bytes without a single 13, so under the 13 rule they are
  // one record, well over 32767 bytes.
  for (int i = 0; i < 20000; ++i) lines += std::to_string(i) + "\n";
  bool heldLineFeed = false;
  EXPECT_EQ(failureOfReadingAll(lines, 4096, 65536, LineEnds::crOrCrLf, &heldLineFeed), 5);
  EXPECT_TRUE(heldLineFeed);
  EXPECT_EQ(failureOfReadingAll(std::string(40000, 'x') + "\r\n", 70000, 65536, LineEnds::crOrCrLf,
                                &heldLineFeed),
            5);
  // The flag was true from the first half, so false here shows that it was set anew for this
  // record.
  EXPECT_FALSE(heldLineFeed);
}

// Where a 26 ended the data, and the bytes after it, however the input comes
// in stretches and whatever the reader stopped at the 26 for: at its end, in
// the middle of a record, after 0s or as the first byte; for LF text a 26 is
// data. Read by records as the copy reads them, or passed over as a batch
// passes over the usual records.
TEST(RecordSplitter, TellsWhereA26EndedTheDataAndTheBytesAfterIt) {
  const struct {
    std::string bytes;
    LineEnds ends;
    // Offset of the 26 in the raw input, with dropped 0s counted: in a, 0, 0, 26 it is 3. It is
    // empty when no 26 ended the data.
    std::optional<std::uint64_t> at;
    // Number of raw bytes behind that 26. Later 26s count like other bytes, so "cd\r\n\x1a" makes
    // 5.
    std::uint64_t after;
  } cases[] = {
      {"ab\r\ncd\r\n", LineEnds::crOrCrLf, std::nullopt, 0},
      {"ab\r\n\x1a", LineEnds::crOrCrLf, 4, 0},
      {"ab\r\n\x1a"
       "cd\r\n\x1a",
       LineEnds::crOrCrLf, 4, 5},
      {"ab\x1a"
       "cd",
       LineEnds::crOrCrLf, 2, 2},
      {std::string("a\0\0\x1a"
                   "bc",
                   6),
       LineEnds::crOrCrLf, 3, 2},
      {"\x1a"
       "abc\r\n",
       LineEnds::crOrCrLf, 0, 5},
      {"ab\r\x1a\n", LineEnds::crOrCrLf, 3, 1},
      {"ab\n\x1a"
       "cd\n",
       LineEnds::lf, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    for (const bool skipped : {false, true}) {
      for (std::size_t step = 1; step <= c.bytes.size() + 1; ++step) {
        SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(c.bytes) << " in steps of "
                                          << step << (skipped ? ", passed over" : ""));
        SteppedSource source(c.bytes, step, 64);
        RecordSplitter splitter(source, c.ends);
        while (!splitter.atEnd()) {
          const std::string_view unread = splitter.unread();
          // As the batch takes a record: one that ends in the stretch at a 13.
          const std::size_t lineEnd = unread.find_first_of(std::string("\r\0\x1a", 3));
          if (skipped && lineEnd != std::string_view::npos && unread[lineEnd] == '\r' &&
              lineEnd + 2 < unread.size()) {
            // The byte after the 13 must be in view to tell 13 10 from 13 alone, and the condition
            // also leaves at least one byte unread behind the skip. For "ab\r\ncd\r\n" in one
            // stretch, the 13 at 2 gives a skip of 4; the remaining "cd\r\n" has nothing behind
            // its line end and goes through readRecord().
            splitter.skip(lineEnd + (unread[lineEnd + 1] == '\n' ? 2 : 1));
          } else {
            splitter.readRecord();
          }
        }
        EXPECT_EQ(splitter.endOfDataAt(), c.at);
        // Called once the loop has seen the end. Where no 26 ended the data it must give 0.
        EXPECT_EQ(splitter.skipAfterEndOfData(), c.after);
      }
    }
  }
}

std::vector<std::string> referenceLineFeedSplit(const std::string& bytes) {
  std::vector<std::string> records;
  for (const auto& record : testing::referenceLineFeedRecords(bytes).records) {
    records.push_back(record.bytes);
  }
  return records;
}

// A fixture of its own, because cases instantiated for a fixture run through each TEST_P of that
// fixture, and these expect the LF rule.
class LineFeedSplitterTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineFeedSplitterTest, SameRecordsForEverySplitOfTheInput) {
  const SplitCase& c = GetParam();
  // Holds the reference rule to the records written by hand, since the random test below relies on
  // it alone.
  EXPECT_EQ(referenceLineFeedSplit(c.bytes), c.records) << "the rule the tests share";
  for (std::size_t buffer : {1u, 2u, 3u, 5u, 64u}) {
    for (std::size_t step = 1; step <= c.bytes.size() + 1; ++step) {
      EXPECT_EQ(split(c.bytes, step, buffer, LineEnds::lf), c.records)
          << "buffer " << buffer << " step " << step;
    }
  }
}

// Here 0, 26 and a lone 13 are data, and only the 13 directly before a 10 goes with it: "a\r\r\n"
// gives "a\r". A 13 at the very end stays, as no 10 follows. The octal \032 takes at most three
// digits, so the c behind it stays a letter.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineFeedSplitterTest,
    ::testing::Values(
        SplitCase{"Empty", "", {}}, SplitCase{"LineFeeds", "ab\ncd\n", {"ab", "cd"}},
        SplitCase{"CrLfIsOneLineEnd", "ab\r\ncd\r\n", {"ab", "cd"}},
        SplitCase{"LoneCrIsData", "a\rb\n\rc\n", {"a\rb", "\rc"}},
        SplitCase{"OnlyTheCrRightBeforeTheLfGoes", "a\r\r\n", {"a\r"}},
        SplitCase{"LastLineWithoutLineEnd", "ab\ncd", {"ab", "cd"}},
        SplitCase{"CrAtTheVeryEndIsData", "ab\ncd\r", {"ab", "cd\r"}},
        SplitCase{"EmptyLines", "\n\n\r\n", {"", "", ""}},
        SplitCase{"NulAndEndMarkAreData", S("a\0b\032c\n\032", 7), {S("a\0b\032c", 5), "\032"}},
        SplitCase{"OnlyEndMark", "\x1a", {"\x1a"}},
        SplitCase{"HighBytesAndControlBytesPass", "\x01\t\xff\x7f\n", {"\x01\t\xff\x7f"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(LineFeedSplitter, LineOf32767BytesReadsAndOneMoreFailsWith5) {
  const std::string longest(32767, 'x');
  // The 13 of a line end may be the last byte of a buffer, its 10 in the next.
  for (std::size_t step : {4096u, 32767u, 32768u, 70000u}) {
    // With step 32768 the first read ends on the 13 and the 10 comes with the next. The 13 must
    // not count towards the limit until it is known to be data.
    EXPECT_EQ(split(longest + "\r\n" + "a\n", step, 65536, LineEnds::lf),
              (std::vector<std::string>{longest, "a"}))
        << "step " << step;
    EXPECT_EQ(split(longest + "\n", step, 65536, LineEnds::lf), std::vector<std::string>{longest});
    EXPECT_EQ(split(longest, step, 65536, LineEnds::lf), std::vector<std::string>{longest});
    // A 13 counts when it is data: at the very end, or before another 13, it makes the record
    // 32768 bytes long.
    for (const std::string& tooLong :
         {longest + "x\n", longest + "x\r\n", longest + "\r", longest + "\r\r\n", longest + "x"}) {
      EXPECT_EQ(failureOfReadingAll(tooLong, step, 65536, LineEnds::lf), 5) << "step " << step;
    }
  }
}

TEST(LineFeedSplitter, AgreesWithTheRuleOnRandomInput) {
  std::mt19937 random(20261225);
  // 10 and 13 stand twice, so each is drawn about once in four bytes and line ends of both kinds
  // are frequent.
  const char alphabet[] = {'a', 'b', 10, 10, 13, 13, 0, 26};
  for (int trial = 0; trial < 3000; ++trial) {
    std::string input(std::uniform_int_distribution<std::size_t>(0, 200)(random), ' ');
    for (char& c : input) c = alphabet[std::uniform_int_distribution<std::size_t>(0, 7)(random)];
    const std::size_t step = std::uniform_int_distribution<std::size_t>(1, 70)(random);
    const std::size_t buffer = std::uniform_int_distribution<std::size_t>(1, 70)(random);
    ASSERT_EQ(split(input, step, buffer, LineEnds::lf), referenceLineFeedSplit(input))
        << "trial " << trial;
  }
}

// Runs of 0 bytes, short and long, at every place a record can have them:
// inside one, at its start, right before its 13 (also a 13 after a 10 of the
// record), across buffers, before byte 26 and at the physical end.
TEST(RecordSplitter, RunsOfNulsAgreeWithTheRule) {
  std::mt19937 random(20261226);
  const char text[] = {'a', 'b', 10, 13, 13};
  for (int trial = 0; trial < 2000; ++trial) {
    std::string input;
    const int pieces = std::uniform_int_distribution<int>(1, 12)(random);
    for (int piece = 0; piece < pieces; ++piece) {
      // Of 21 values, one gives a 26, nine a run of 0s and eleven ordinary text. The 26 is kept
      // rare because it ends the data and hides the pieces after it.
      const int kind = std::uniform_int_distribution<int>(0, 20)(random);
      if (kind == 0) {
        input += '\x1a';
      } else if (kind < 10) {
        const std::size_t run = std::uniform_int_distribution<std::size_t>(1, 300)(random);
        input.append(run, '\0');
      } else {
        const int count = std::uniform_int_distribution<int>(1, 40)(random);
        for (int i = 0; i < count; ++i)
          input += text[std::uniform_int_distribution<int>(0, 4)(random)];
      }
    }
    std::vector<std::string> expected;
    for (const auto& record : testing::referenceRecords(input).records)
      expected.push_back(record.bytes);
    const std::size_t step = std::uniform_int_distribution<std::size_t>(1, 700)(random);
    const std::size_t buffer = std::uniform_int_distribution<std::size_t>(1, 700)(random);
    ASSERT_EQ(split(input, step, buffer), expected)
        << "trial " << trial << " step " << step << " buffer " << buffer;
  }
}

// What ended each record, as the rule says from the bytes right before where
// the next begins: 13 10, 13 alone, for LF text 10 alone or 13 10, or nothing
// where the data stop; for every split of random input.
TEST(RecordSplitter, TellsWhatEndedEachRecord) {
  std::mt19937 random(20260103);
  const char alphabet[] = {'a', 'b', 10, 10, 13, 13, 0, 26};
  for (const LineEnds ends : {LineEnds::crOrCrLf, LineEnds::lf}) {
    for (int trial = 0; trial < 2000; ++trial) {
      std::string input(std::uniform_int_distribution<std::size_t>(0, 100)(random), ' ');
      for (char& c : input) c = alphabet[std::uniform_int_distribution<std::size_t>(0, 7)(random)];
      std::vector<LineEndRead> expected;
      const testing::ReferenceSplit split = ends == LineEnds::lf
                                                ? testing::referenceLineFeedRecords(input)
                                                : testing::referenceRecords(input);
      for (const testing::ReferenceRecord& record : split.records) {
        // record.end is where the next record begins, so "ab\r\n" has end 4, last 10 and before
        // 13. The guards cover records that end at 0 or 1.
        const char last = record.end >= 1 ? input[record.end - 1] : 0;
        const char before = record.end >= 2 ? input[record.end - 2] : 0;
        if (!record.lineEnd) {
          expected.push_back(LineEndRead::none);
        } else if (ends == LineEnds::lf) {
          // In LF text a line end always closes with 10, so only the byte before it tells the two
          // kinds apart.
          expected.push_back(before == 13 ? LineEndRead::carriageReturnLineFeed
                                          : LineEndRead::lineFeed);
        } else {
          expected.push_back(last == 10 ? LineEndRead::carriageReturnLineFeed
                                        : LineEndRead::carriageReturn);
        }
      }
      const std::size_t step = std::uniform_int_distribution<std::size_t>(1, 40)(random);
      const std::size_t buffer = std::uniform_int_distribution<std::size_t>(1, 40)(random);
      SteppedSource source(input, step, buffer);
      RecordSplitter splitter(source, ends);
      std::vector<LineEndRead> got;
      while (!splitter.atEnd()) {
        splitter.readRecord();
        // Asked right after the read, as it speaks of the record just read.
        got.push_back(splitter.lastLineEnd());
      }
      ASSERT_EQ(got, expected) << "trial " << trial << " step " << step << " buffer " << buffer;
    }
  }
}

TEST(RecordSplitter, ReadingPastTheEndFailsWith62) {
  SteppedSource source("a\r\n", 10, 16);
  RecordSplitter splitter(source);
  EXPECT_EQ(splitter.readRecord(), "a");
  EXPECT_TRUE(splitter.atEnd());
  try {
    splitter.readRecord();
    ADD_FAILURE() << "read past the end";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.failureNumber, 62);
  }
}

// The scans sixteen bytes at a time must find what the byte-at-a-time ones find,
// wherever the special bytes fall among the sixteen.
template <LineEnds kEnds>
void scansAgree() {
  std::mt19937 random(20261226);
  const char alphabet[] = {'a', 'b', 10, 13, 0, 26};
  for (int trial = 0; trial < 2000; ++trial) {
    std::string bytes(std::uniform_int_distribution<std::size_t>(0, 80)(random), 'a');
    const int spread = std::uniform_int_distribution<int>(1, 40)(random);
    for (char& c : bytes) {
      // Makes a byte special with a chance of 1 in spread + 1, from one in two down to one in 41,
      // so both crowded and nearly plain inputs occur. Indexes 2 to 5 pick 10, 13, 0 or 26; the
      // other bytes stay 'a'.
      if (std::uniform_int_distribution<int>(0, spread)(random) == 0) {
        c = alphabet[std::uniform_int_distribution<std::size_t>(2, 5)(random)];
      }
    }
    const char* from = bytes.data();
    const char* to = from + bytes.size();
    // Lengths run from 0 to 80, so empty ranges and tails shorter than sixteen are scanned too.
    // The extra parentheses keep the macro from splitting its arguments at the template commas.
    ASSERT_EQ((findSpecial<kEnds, true>(from, to)), (findSpecial<kEnds, false>(from, to)))
        << "trial " << trial;
    // The mask is asked for 64 bytes, so shorter inputs must not reach it.
    if (bytes.size() >= 64) {
      ASSERT_EQ((specialMask64<kEnds, true>(from, 64)), (specialMask64<kEnds, false>(from, 64)))
          << "trial " << trial;
    }
  }
}

TEST(SpecialBytes, ScansSixteenAtATimeAgreeWithThoseByteByByte) {
  if constexpr (!kSixteenAtATime) {
    GTEST_SKIP() << "This machine has no SSE2: the scans go a byte at a time only.";
  } else {
    scansAgree<LineEnds::crOrCrLf>();
    scansAgree<LineEnds::lf>();
  }
}

}  // namespace
}  // namespace varnok
