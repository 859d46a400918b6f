#include "processing/record_batch.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "files/record_splitter.hpp"
#include "processing/processing.hpp"

namespace varnok {
namespace {

using S = std::string;
using namespace std::string_literals;

struct Batch {
  S output;
  std::size_t consumed;
  std::size_t records;
  S last;
};

// Both builds of the copy, which must agree byte for byte; the portable one is
// what a processor without AVX2 runs.
Batch copy(const S& input, std::size_t room, ColumnRange columns, bool stopBeforeCut = false,
           LineEnds ends = LineEnds::crOrCrLf) {
  Batch batches[2];
  const Instructions builds[] = {Instructions::best, Instructions::portable};
  for (int i = 0; i < 2; ++i) {
    S output(room + 16, '#');  // the guard bytes must stay untouched
    const CopiedRecords got =
        copyUsualRecords(input, output.data(), room, columns, stopBeforeCut, ends, builds[i]);
    EXPECT_LE(got.produced, room);
    EXPECT_EQ(output.substr(room), S(16, '#'));
    batches[i] =
        Batch{output.substr(0, got.produced), got.consumed, got.records, S(got.lastRecord)};
  }
  EXPECT_EQ(batches[0].output, batches[1].output);
  EXPECT_EQ(batches[0].consumed, batches[1].consumed);
  EXPECT_EQ(batches[0].records, batches[1].records);
  EXPECT_EQ(batches[0].last, batches[1].last);
  return batches[0];
}

struct BatchCase {
  const char* name = "";
  S input{};
  std::int16_t begin = 1, end = 1;
  std::size_t room = 100;
  bool stopBeforeCut = false;
  S output{};
  std::size_t records = 0;
  LineEnds ends = LineEnds::crOrCrLf;
  friend void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }
};

class RecordBatchTest : public ::testing::TestWithParam<BatchCase> {};

TEST_P(RecordBatchTest, WorkedExamples) {
  const BatchCase& c = GetParam();
  const Batch got = copy(c.input, c.room, ColumnRange{c.begin, c.end}, c.stopBeforeCut, c.ends);
  EXPECT_EQ(got.output, c.output);
  EXPECT_EQ(got.records, c.records);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordBatchTest,
    ::testing::Values(BatchCase{.name = "short and cut",
                                .input = "abc\r\nabcdefgh\r\nxy",
                                .begin = 3,
                                .end = 5,
                                .output = "abc\r\nabfgh\r\n",
                                .records = 2},
                      BatchCase{.name = "cut from column 1",
                                .input = "abcdefgh\r\n.",
                                .begin = 1,
                                .end = 8,
                                .output = "\r\n",
                                .records = 1},
                      BatchCase{.name = "13 without 10 gets one",
                                .input = "abcdefgh\rab\r.",
                                .begin = 3,
                                .end = 5,
                                .output = "abfgh\r\nab\r\n",
                                .records = 2},
                      BatchCase{.name = "empty records",
                                .input = "\r\n\r\n\r.",
                                .begin = 1,
                                .end = 1,
                                .output = "\r\n\r\n\r\n",
                                .records = 3},
                      BatchCase{.name = "10 inside a record",
                                .input = "a\nb\r\n.",
                                .begin = 1,
                                .end = 1,
                                .output = "\nb\r\n",
                                .records = 1},
                      BatchCase{.name = "stops at byte 0",
                                .input = "ab\r\nc\0d\r\n."s,
                                .begin = 1,
                                .end = 1,
                                .output = "b\r\n",
                                .records = 1},
                      BatchCase{.name = "stops at byte 26",
                                .input = "ab\r\n\x1a\r\n.",
                                .begin = 1,
                                .end = 1,
                                .output = "b\r\n",
                                .records = 1},
                      BatchCase{.name = "stops at a 13 after a 10",
                                .input = "ab\r\nx\n\ry\r\n.",
                                .begin = 1,
                                .end = 1,
                                .output = "b\r\n",
                                .records = 1},
                      BatchCase{.name = "leaves a 13 that is the last byte",
                                .input = "ab\r\nab\r",
                                .begin = 1,
                                .end = 1,
                                .output = "b\r\n",
                                .records = 1},
                      BatchCase{.name = "leaves a record without its end",
                                .input = "ab\r\nabc",
                                .begin = 1,
                                .end = 1,
                                .output = "b\r\n",
                                .records = 1},
                      BatchCase{.name = "stops before a cut record when asked",
                                .input = "ab\r\nabcdefgh\r\nab\r\n.",
                                .begin = 3,
                                .end = 5,
                                .stopBeforeCut = true,
                                .output = "ab\r\n",
                                .records = 1},
                      BatchCase{.name = "stops when the next might not fit",
                                .input = "abc\r\nabc\r\n.",
                                .begin = 9,
                                .end = 9,
                                .room = 5,
                                .output = "",
                                .records = 0},
                      BatchCase{.name = "fills what fits",
                                .input = "abc\r\nabc\r\n.",
                                .begin = 9,
                                .end = 9,
                                .room = 6,
                                .output = "abc\r\n",
                                .records = 1},
                      BatchCase{.name = "column 255 of a long record",
                                .input = S(300, 'x') + "\r\n.",
                                .begin = 255,
                                .end = 255,
                                .room = 1000,
                                .output = S(299, 'x') + "\r\n",
                                .records = 1},
                      // A 13 without its 10 in 64 bytes otherwise plain.
                      BatchCase{.name = "0 after a 13 among plain records",
                                .input = S(120, 'a') + "\r" + S(1, '\0') + "b\r\n" + S(80, 'c'),
                                .begin = 150,
                                .end = 150,
                                .room = 400,
                                .output = S(120, 'a') + "\r\n",
                                .records = 1},
                      BatchCase{.name = "26 after a 13 among plain records",
                                .input = S(120, 'a') + "\r\032b\r\n" + S(80, 'c'),
                                .begin = 150,
                                .end = 150,
                                .room = 400,
                                .output = S(120, 'a') + "\r\n",
                                .records = 1},
                      BatchCase{.name = "0 inside plain records",
                                .input = S(20, 'a') + "\r\n" + S(70, 'b') + S(1, '\0') + "b\r\n" +
                                         S(40, 'c'),
                                .begin = 150,
                                .end = 150,
                                .room = 400,
                                .output = S(20, 'a') + "\r\n",
                                .records = 1},
                      BatchCase{.name = "longest record",
                                .input = S(kMaxRecordLength, 'x') + "\r\n.",
                                .begin = 1,
                                .end = 1,
                                .room = 40000,
                                .output = S(kMaxRecordLength - 1, 'x') + "\r\n",
                                .records = 1},
                      BatchCase{.name = "record too long for the batch",
                                .input = S(kMaxRecordLength + 1, 'x') + "\r\n.",
                                .begin = 1,
                                .end = 1,
                                .room = 40000,
                                .output = "",
                                .records = 0}));

constexpr LineEnds kLf = LineEnds::lf;
INSTANTIATE_TEST_SUITE_P(
    LineFeedText, RecordBatchTest,
    ::testing::Values(
        BatchCase{"short and cut", "abc\nabcdefgh\nxy", 3, 5, 100, false, "abc\nabfgh\n", 2, kLf},
        BatchCase{"CR LF loses its 13", "abcdefgh\r\nab\r\n", 3, 5, 100, false, "abfgh\nab\n", 2,
                  kLf},
        BatchCase{"13 of the line end right after the cut", "abcde\r\nx\n", 3, 5, 100, false,
                  "ab\nx\n", 2, kLf},
        BatchCase{"lone 13, 0 and 26 are data", "a\rb\n"s + S("c\0d\032\n", 5), 2, 2, 100, false,
                  "ab\n"s + S("cd\032\n", 4), 2, kLf},
        BatchCase{"two 13s: the first stays", "a\r\r\n", 9, 9, 100, false, "a\r\n", 1, kLf},
        BatchCase{"takes a 10 that is the last byte", "ab\n", 1, 1, 100, false, "b\n", 1, kLf},
        BatchCase{"leaves a line without its 10", "ab\ncd", 1, 1, 100, false, "b\n", 1, kLf},
        BatchCase{"empty lines", "\n\r\n\n", 1, 1, 100, false, "\n\n\n", 3, kLf},
        BatchCase{"stops before a cut record when asked", "ab\nabcdefgh\nab\n", 3, 5, 100, true,
                  "ab\n", 1, kLf},
        BatchCase{"fills what fits", "abc\nabc\n", 9, 9, 4, false, "abc\n", 1, kLf},
        BatchCase{"longest line, with its 13", S(kMaxRecordLength, 'x') + "\r\n", 1, 1, 40000,
                  false, S(kMaxRecordLength - 1, 'x') + "\n", 1, kLf},
        BatchCase{"line too long for the batch", S(kMaxRecordLength + 1, 'x') + "\n", 1, 1, 40000,
                  false, "", 0, kLf}));

// Everything the batch took must be what the record loop makes of the same
// bytes, record by record: the splitter, the removal rule, 13 and 10. And the
// batch must not stop early while records are plain and room is plenty.
class WholeInput : public ByteSource {
 public:
  explicit WholeInput(const S& bytes) : bytes_(bytes) {}
  std::string_view next() override {
    std::string_view given = given_ ? std::string_view() : std::string_view(bytes_);
    given_ = true;
    return given;
  }

 private:
  const S& bytes_;
  bool given_ = false;
};

void agreeWithTheRecordLoopOnRandomInput(LineEnds ends) {
  const bool lineFeedText = ends == LineEnds::lf;
  std::mt19937 random(20261223);
  const char alphabet[] = {'a', 'b', 'c', 'd', 'e', 'f', 13, 13, 10, 10, 0, 26};
  for (int trial = 0; trial < 20000; ++trial) {
    S input(std::uniform_int_distribution<std::size_t>(0, 600)(random), ' ');
    const bool plain = trial % 4 == 0;  // only letters and 13 10 (10 alone for LF text)
    // Records of a few bytes to a few blocks of 64 (line ends one byte in 2 to 150).
    const int letters = std::uniform_int_distribution<int>(1, 150)(random);
    for (std::size_t i = 0; i < input.size(); ++i) {
      if (!plain) {
        input[i] = alphabet[std::uniform_int_distribution<std::size_t>(0, 11)(random)];
        continue;
      }
      const bool lineEnd = std::uniform_int_distribution<int>(0, letters)(random) == 0;
      input[i] = lineEnd ? (lineFeedText ? 10 : 13)
                         : alphabet[std::uniform_int_distribution<std::size_t>(0, 5)(random)];
      if (lineEnd && !lineFeedText && i + 1 < input.size()) input[++i] = 10;
    }
    // Cuts that end within a block and cuts longer than one.
    const bool wide = trial % 5 == 0;
    const auto begin =
        static_cast<std::int16_t>(std::uniform_int_distribution<int>(1, wide ? 70 : 12)(random));
    const auto end = static_cast<std::int16_t>(
        std::uniform_int_distribution<int>(begin, wide ? 90 : 14)(random));
    const bool stopBeforeCut = trial % 3 == 0;
    // Half the plain inputs get room to spare, so that only the end stops them.
    const bool ample = plain && trial % 8 == 0;
    const std::size_t room =
        ample ? 1000 : std::uniform_int_distribution<std::size_t>(0, 700)(random);
    const Batch got = copy(input, room, ColumnRange{begin, end}, stopBeforeCut, ends);

    WholeInput source(input);
    RecordSplitter splitter(source, ends);
    S expected, last;
    std::size_t cut = 0;
    for (std::size_t i = 0; i < got.records; ++i) {
      ASSERT_FALSE(splitter.atEnd());
      const std::string_view record = splitter.readRecord();
      const StrippedRecord pieces = stripColumns(record, ColumnRange{begin, end});
      expected += S(pieces.left) + S(pieces.right) + (lineFeedText ? "\n" : "\r\n");
      last = S(record);
      cut += pieces.cut ? 1 : 0;
    }
    ASSERT_EQ(got.output, expected) << "trial " << trial;
    ASSERT_EQ(got.last, last);
    splitter.atEnd();  // fills the buffer when no record was read
    ASSERT_EQ(input.size() - got.consumed, splitter.unread().size()) << "trial " << trial;
    if (stopBeforeCut) {
      ASSERT_EQ(cut, 0u);
    }
    if (ample && !stopBeforeCut) {
      // Only the part after the last line end is left: by default after the
      // last 13 that is not the final byte, for LF text after the last 10.
      std::size_t expectedLeft = input.size();
      if (lineFeedText) {
        const std::size_t lastEnd = input.find_last_of('\n');
        if (lastEnd != S::npos) expectedLeft = input.size() - lastEnd - 1;
      } else {
        const std::size_t lastEnd =
            input.find_last_of('\r', input.size() >= 2 ? input.size() - 2 : 0);
        if (lastEnd != S::npos && input.size() >= 2)
          expectedLeft = input.size() - lastEnd - 1 - (input[lastEnd + 1] == 10);
      }
      ASSERT_EQ(input.size() - got.consumed, expectedLeft) << "trial " << trial;
    }
  }
}

TEST(RecordBatch, AgreesWithTheRecordLoopOnRandomInput) {
  agreeWithTheRecordLoopOnRandomInput(LineEnds::crOrCrLf);
}

TEST(RecordBatch, AgreesWithTheRecordLoopOnRandomLineFeedText) {
  agreeWithTheRecordLoopOnRandomInput(LineEnds::lf);
}

}  // namespace
}  // namespace varnok
