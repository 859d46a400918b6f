#include "processing/record_batch.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "console/headless_front_end.hpp"
#include "files/record_splitter.hpp"
#include "processing/batch_copy.hpp"
#include "processing/processing.hpp"
#include "support/reference_rules.hpp"
#include "support/temporary_folder.hpp"
#include "support/text_files.hpp"
#include "support/utf8_text.hpp"

namespace varnok {
namespace {

using S = std::string;
using namespace std::string_literals;

struct Batch {
  S output;
  std::size_t consumed;
  std::size_t records;
  S last;
  std::size_t atOnce;  // of the records, those taken a block at once
  std::size_t lineFeedsInData;
  std::size_t splits = 0;      // records whose byte cut split a UTF-8 character
  std::size_t firstSplit = 0;  // the first of them, from 0
};

// What the rule says of the cuts of `records` by bytes: how many split a
// UTF-8 character, and the first of them.
std::pair<std::size_t, std::size_t> splitsByTheRule(const std::vector<S>& records,
                                                    ColumnRange columns) {
  std::size_t splits = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const StrippedRecord pieces = stripColumns<ByteColumns>(records[i], columns);
    if (!pieces.cut || !cutSplitsCharacter(records[i], pieces.left.size(),
                                           records[i].size() - pieces.right.size())) {
      continue;
    }
    if (splits++ == 0) first = i;
  }
  return {splits, first};
}

// The builds of the copy this processor runs (the program's `best` among them),
// which must agree byte for byte with the one a byte at a time; a build it
// cannot run is named once, not compared.
const std::vector<Instructions>& buildsHere() {
  static const std::vector<Instructions> builds = [] {
    std::vector<Instructions> here;
    const std::pair<Instructions, const char*> all[] = {{Instructions::bytewise, "byte at a time"},
                                                        {Instructions::sse2, "SSE2"},
                                                        {Instructions::avx2, "AVX2"},
                                                        {Instructions::avx512, "AVX-512"}};
    for (const auto& [build, name] : all) {
      if (canRun(build)) {
        here.push_back(build);
      } else {
        std::printf("Note: this machine does not run the %s copy; it is not compared.\n", name);
      }
    }
    return here;
  }();
  return builds;
}

// The input lies at the end of a buffer of its own size and one byte more, a
// 10: a read past the input's end is either a fault the sanitizer sees or a 10
// that must not count, as the byte after a stretch of the input buffer does
// not.
template <class Unit = ByteColumns>
Batch copyFramed(const S& input, std::size_t room, ColumnRange columns, bool stopBeforeCut,
                 RecordFraming framing) {
  const std::unique_ptr<char[]> bytes(new char[input.size() + 1]);
  input.copy(bytes.get(), input.size());
  bytes[input.size()] = '\n';
  const std::string_view view(bytes.get(), input.size());
  std::vector<Batch> batches;
  for (const Instructions build : buildsHere()) {
    // The guard bytes past the room must stay untouched.
    const std::unique_ptr<char[]> output(new char[room + 16]);
    std::fill_n(output.get(), room + 16, '#');
    const CopiedBatch got =
        copyUsualRecords<Unit>(view, output.get(), room, columns, stopBeforeCut, framing, build);
    EXPECT_LE(got.produced, room);
    EXPECT_EQ(S(output.get() + room, 16), S(16, '#'));
    EXPECT_LE(got.recordsAtOnce, got.records);
    batches.push_back(Batch{S(output.get(), got.produced), got.consumed, got.records,
                            S(got.lastRecord), got.recordsAtOnce, got.lineFeedsInData,
                            got.recordsSplittingCharacters, got.firstSplittingRecord});
    const Batch& first = batches.front();
    EXPECT_EQ(batches.back().output, first.output);
    EXPECT_EQ(batches.back().consumed, first.consumed);
    EXPECT_EQ(batches.back().records, first.records);
    EXPECT_EQ(batches.back().last, first.last);
    // Every build walks the same way, only with other instructions.
    EXPECT_EQ(batches.back().atOnce, first.atOnce);
    EXPECT_EQ(batches.back().lineFeedsInData, first.lineFeedsInData);
    EXPECT_EQ(batches.back().splits, first.splits);
    EXPECT_EQ(batches.back().firstSplit, first.firstSplit);
  }
  return batches.front();
}

Batch copy(const S& input, std::size_t room, ColumnRange columns, bool stopBeforeCut = false,
           LineEnds ends = LineEnds::crOrCrLf) {
  return copyFramed(input, room, columns, stopBeforeCut, RecordFraming{ends});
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

// Records of letters of random lengths, each ended by `lineEnd`, `bytes` of
// them or a record more.
S recordsOfLetters(std::size_t shortest, std::size_t longest, const S& lineEnd, std::size_t bytes) {
  std::mt19937 random(20261223);
  std::uniform_int_distribution<std::size_t> length(shortest, longest);
  S text;
  while (text.size() < bytes) {
    const std::size_t letters = length(random);
    for (std::size_t i = 0; i < letters; ++i) text += static_cast<char>('a' + i % 26);
    text += lineEnd;
  }
  return text;
}

// Plain text, as nearly every file holds it, goes the fast way: a block of 64
// bytes at once, from its masks, for nearly every record; and so do
// fixed-length records, whatever their bytes. Where each block needs a look
// record by record, all its records are still taken, none so.
TEST(RecordBatch, TakesPlainTextABlockAtOnce) {
  const struct {
    const char* what;
    std::size_t shortest, longest;
    S lineEnd;
    LineEnds ends;
    bool stopBeforeCut;
    bool atOnce;           // nearly every record a block at once, or none
    int recordLength = 0;  // fixed-length records of every byte value, not letters
  } cases[] = {
      {"CR LF, records of 0 to 20 bytes", 0, 20, "\r\n", LineEnds::crOrCrLf, false, true},
      {"CR LF, 0 to 160", 0, 160, "\r\n", LineEnds::crOrCrLf, false, true},
      {"CR LF, 200 to 2000", 200, 2000, "\r\n", LineEnds::crOrCrLf, false, true},
      {"LF text, 0 to 20", 0, 20, "\n", LineEnds::lf, false, true},
      {"LF text, 0 to 160", 0, 160, "\n", LineEnds::lf, false, true},
      {"LF text, 200 to 2000", 200, 2000, "\n", LineEnds::lf, false, true},
      {"viewing, no record long enough to be cut", 0, 19, "\r\n", LineEnds::crOrCrLf, true, true},
      {"13 alone ends every record", 0, 160, "\r", LineEnds::crOrCrLf, false, false},
      {"LF text whose lines end with 13 10", 0, 160, "\r\n", LineEnds::lf, false, false},
      {"records of 20 bytes", 0, 0, "", LineEnds::lf, false, true, 20},
      {"records of 80 bytes", 0, 0, "", LineEnds::lf, false, true, 80},
      {"records of 1100 bytes", 0, 0, "", LineEnds::lf, false, true, 1100},
      {"records of 1 byte, not cut", 0, 0, "", LineEnds::lf, false, true, 1},
      {"viewing, records of 19 bytes, not cut", 0, 0, "", LineEnds::lf, true, true, 19},
  };
  for (const auto& c : cases) {
    S input;
    if (c.recordLength == 0) {
      input = recordsOfLetters(c.shortest, c.longest, c.lineEnd, 64 * 1024);
    } else {
      for (std::size_t i = 0; i < 64 * 1024 + 7; ++i) input += static_cast<char>(i * 37);
    }
    const Batch got = copyFramed(input, 2 * input.size() + 400, ColumnRange{10, 20},
                                 c.stopBeforeCut, RecordFraming{c.ends, c.recordLength});
    std::size_t lineEnds = 0;
    for (std::size_t at = input.find(c.lineEnd); c.recordLength == 0 && at != S::npos;
         at = input.find(c.lineEnd, at + c.lineEnd.size())) {
      ++lineEnds;
    }
    // All records but, for a 13 that is the last byte, the last one (a 10 may
    // follow it in the next stretch of input); all whole fixed-length ones.
    const std::size_t records = c.recordLength != 0
                                    ? input.size() / static_cast<std::size_t>(c.recordLength)
                                : c.lineEnd == "\r" ? lineEnds - 1
                                                    : lineEnds;
    EXPECT_EQ(got.records, records) << c.what;
    if (c.atOnce) {
      EXPECT_GE(got.atOnce * 10, got.records * 9)
          << c.what << ": " << got.atOnce << " of " << got.records << " records a block at once";
    } else {
      EXPECT_EQ(got.atOnce, 0u) << c.what;
    }
  }
}

// Everything the batch took must be what the record loop makes of the same
// bytes, record by record: the splitter, the removal rule, 13 and 10.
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

struct LoopRecord {
  S record;
  std::size_t consumed = 0;  // of the input, up to and with this record
};

// The records the record loop reads one by one, up to the end or to one that
// is too long.
std::vector<LoopRecord> recordByRecord(const S& input, LineEnds ends) {
  WholeInput source(input);
  RecordSplitter splitter(source, ends);
  std::vector<LoopRecord> records;
  try {
    while (!splitter.atEnd()) {
      const std::string_view record = splitter.readRecord();
      records.push_back(LoopRecord{S(record), input.size() - splitter.unread().size()});
    }
  } catch (const Failure&) {
    // Too long: the records before it are all the loop writes.
  }
  return records;
}

// What the loop writes for the first `count` records, and whether it cut any.
template <class Unit = ByteColumns>
S writtenByTheLoop(const std::vector<LoopRecord>& loop, std::size_t count, ColumnRange columns,
                   LineEnds ends, bool* cut = nullptr) {
  S written;
  for (std::size_t i = 0; i < std::min(count, loop.size()); ++i) {
    const StrippedRecord pieces = stripColumns<Unit>(loop[i].record, columns);
    written += S(pieces.left) + S(pieces.right) + (ends == LineEnds::lf ? "\n" : "\r\n");
    if (cut != nullptr && pieces.cut) *cut = true;
  }
  return written;
}

// What the batch took is the first records of the loop, written the same way.
template <class Unit = ByteColumns>
void expectSameAsTheLoop(const Batch& got, const std::vector<LoopRecord>& loop, ColumnRange columns,
                         bool stopBeforeCut, LineEnds ends) {
  ASSERT_LE(got.records, loop.size());
  bool cut = false;
  EXPECT_EQ(got.output, writtenByTheLoop<Unit>(loop, got.records, columns, ends, &cut));
  if (stopBeforeCut) {
    EXPECT_FALSE(cut);
  }
  EXPECT_EQ(got.consumed, got.records == 0 ? 0 : loop[got.records - 1].consumed);
  EXPECT_EQ(got.last, got.records == 0 ? S() : loop[got.records - 1].record);
  // By default every 10 of a record taken is counted, however the walk took
  // it; a 10 of LF text ends its record.
  std::size_t lineFeeds = 0;
  for (std::size_t i = 0; i < got.records && ends == LineEnds::crOrCrLf; ++i) {
    lineFeeds +=
        static_cast<std::size_t>(std::count(loop[i].record.begin(), loop[i].record.end(), '\n'));
  }
  EXPECT_EQ(got.lineFeedsInData, lineFeeds);
  // Cut by bytes, each record whose cut split a character is counted.
  std::vector<S> taken;
  for (std::size_t i = 0; i < got.records; ++i) taken.push_back(loop[i].record);
  const auto [splits, first] = Unit::kCutsMaySplitCharacters
                                   ? splitsByTheRule(taken, columns)
                                   : std::pair<std::size_t, std::size_t>{};
  EXPECT_EQ(got.splits, splits);
  EXPECT_EQ(got.firstSplit, first);
}

// Each kind of line end, and the bytes near one that the batch must not take
// for one, on the edges the batch judges: the last and first bytes of a block of
// 64 (the first of the input among them), the 160 bytes of the fixed copy from
// the start of a run and before the end of the input, the block after two of
// a record's own (the compress passes over such a block), and the input's last
// bytes. Before it one record or records of 7 bytes; after it records of 5,
// down to nothing.
void agreeWithTheRecordLoopOnTheEdges(LineEnds ends) {
  const std::vector<S> kinds =
      ends == LineEnds::lf
          ? std::vector<S>{"\n", "\r\n", "\n\r", "\r\r\n", "\r"}
          : std::vector<S>{"\r", "\r\n", "\n\r", "\n\r\n", "\r\0\n"s, "\0"s, "\x1a"};
  const std::size_t positions[] = {0,   1,   61,  62,  63,  64,    65,    127,
                                   159, 160, 161, 191, 192, 32766, 32767, 32768};
  const std::size_t tails[] = {0, 1, 2, 64, 96, 160, 161, 224};
  const ColumnRange cuts[] = {{3, 5}, {2, 64}};
  for (const S& kind : kinds) {
    for (const std::size_t position : positions) {
      for (const bool oneRecord : {true, false}) {
        // Past 200 one record before it, about the longest the batch takes,
        // its line end again on the edge of a block; and after it, records
        // near the input's end and, for the compress, far enough from it.
        if (position > 200 && (!oneRecord || kind == "\0"s)) continue;
        for (const std::size_t tail : tails) {
          if (position > 200 && tail != 96 && tail != 224) continue;
          // The records around it end as usual: 13 10, or for LF text 10.
          S input;
          for (std::size_t i = 0; i < position; ++i) {
            const bool lineEnd = !oneRecord && i % 9 >= 7 && i + 2 < position;
            input += !lineEnd                     ? static_cast<char>('a' + i % 26)
                     : i % 9 == 8                 ? '\n'
                     : ends == LineEnds::crOrCrLf ? '\r'
                                                  : 'z';
          }
          input += kind;
          for (std::size_t i = 0; i < tail; ++i) {
            input += i % 7 == 6                   ? '\n'
                     : i % 7 != 5                 ? static_cast<char>('A' + i % 26)
                     : ends == LineEnds::crOrCrLf ? '\r'
                                                  : 'Z';
          }
          const std::vector<LoopRecord> loop = recordByRecord(input, ends);
          for (const ColumnRange columns : cuts) {
            // Room to spare, then one byte too little for what that took, then
            // the fixed copy's 160 bytes more than it.
            const std::size_t ample =
                writtenByTheLoop(loop, loop.size(), columns, ends).size() + 2 * input.size() + 400;
            const std::size_t taken = copy(input, ample, columns, false, ends).output.size();
            for (const std::size_t room :
                 {ample, std::max(taken, S::size_type{1}) - 1, taken + 160}) {
              for (const bool stopBeforeCut : {false, true}) {
                const Batch got = copy(input, room, columns, stopBeforeCut, ends);
                expectSameAsTheLoop(got, loop, columns, stopBeforeCut, ends);
                if (::testing::Test::HasFailure()) {
                  ADD_FAILURE() << "line end " << ::testing::PrintToString(kind) << " at "
                                << position << (oneRecord ? " after one record" : "") << ", then "
                                << tail << " bytes; columns " << columns.beginColumn << " to "
                                << columns.endColumn << ", room " << room
                                << (stopBeforeCut ? ", stopping before a cut" : "");
                  return;
                }
              }
            }
          }
        }
      }
    }
  }
}

TEST(RecordBatch, LineEndsOnTheEdgesAgreeWithTheRecordLoop) {
  agreeWithTheRecordLoopOnTheEdges(LineEnds::crOrCrLf);
}

TEST(RecordBatch, LineEndsOnTheEdgesAgreeWithTheRecordLoopForLineFeedText) {
  agreeWithTheRecordLoopOnTheEdges(LineEnds::lf);
}

// The record loop itself over a file, so that the batch meets the end of what
// is read at a time (256 KiB) and the end of the output buffer (as large at
// first): each line end across the end of the first stretch, with every
// record kept whole (so that the output's end is there too) and with records
// cut.
class NoServices : public RunServices {
 public:
  [[noreturn]] void endProgram() override { throw std::logic_error("endProgram"); }
  [[noreturn]] void restartRun(Stage) override { throw std::logic_error("restartRun"); }
  void closeAll() override {}
  void clearWorkArea() override {}
  ConsoleDevice* consoleDevice() override { return nullptr; }
};

struct LoopRun {
  S output;
  double recordsIn = 0;
  double recordsAtOnce = 0;  // taken by the batch a block at once
  std::uint64_t lineFeedsInData = 0;
};

// A `recordLength` of other than 0 reads fixed-length records, as the command
// line's --record-length does.
LoopRun copyThroughTheLoop(const testing::TemporaryFolder& folder, const S& input,
                           ColumnRange columns, LineEnds ends, int recordLength = 0,
                           ColumnUnit unit = ColumnUnit::byte) {
  testing::spit(folder / "in", input);
  HeadlessFrontEnd frontEnd(-1, -1);
  TextConsole console(frontEnd);
  NoServices services;
  RunState state;
  state.columns = columns;
  state.framing = RecordFraming{ends, recordLength};
  state.columnUnit = unit;
  state.inputFile.openForReading((folder / "in").string(), nullptr, ends);
  state.outputFile.openForWriting((folder / "out").string(), state.inputFile, state.ownStreams,
                                  nullptr,
                                  recordLength != 0 ? RecordEnd::none : recordEndFor(ends));
  state.outputFile.beginWriting();
  runRecordLoop(state, console, services);
  state.inputFile.close();
  state.outputFile.close();
  LoopRun run{S(static_cast<std::size_t>(std::filesystem::file_size(folder / "out")), ' '),
              state.recordsIn, state.recordsTakenAtOnce, state.lineFeedsInData};
  std::ifstream(folder / "out", std::ios::binary)
      .read(run.output.data(), static_cast<std::streamsize>(run.output.size()));
  return run;
}

void agreeWithTheRecordLoopAtTheBufferEdge(LineEnds ends) {
  constexpr std::size_t kStretch = 256 * 1024;
  const bool lineFeedText = ends == LineEnds::lf;
  const std::vector<S> kinds =
      lineFeedText ? std::vector<S>{"\n", "\r\n", "\n\r", "\r\r\n", "\r"}
                   : std::vector<S>{"\r", "\r\n", "\n\r", "\n\r\n", "\r\0\n"s, "\0"s};
  const S record = S(250, 'r') + (lineFeedText ? "\n" : "\r\n");
  const testing::TemporaryFolder folder("batch");
  for (const S& kind : kinds) {
    for (std::size_t position = kStretch - 3; position <= kStretch; ++position) {
      S input;
      while (input.size() + record.size() + 2 <= position) input += record;
      input += S(position - input.size(), 'p') + kind + "abcde" + record + "fghij";
      const std::vector<LoopRecord> loop = recordByRecord(input, ends);
      for (const ColumnRange columns : {ColumnRange{255, 255}, ColumnRange{3, 5}}) {
        // Cut records, which shift the output buffer's end away, once.
        if (columns.endColumn == 5 && position != kStretch - 1) continue;
        const S expected = writtenByTheLoop(loop, loop.size(), columns, ends);
        EXPECT_EQ(copyThroughTheLoop(folder, input, columns, ends).output, expected)
            << "line end " << ::testing::PrintToString(kind) << " at " << position << ", columns "
            << columns.beginColumn << " to " << columns.endColumn;
      }
    }
  }
}

TEST(RecordBatch, LineEndsAtTheBufferEdgeAgreeWithTheRecordLoop) {
  agreeWithTheRecordLoopAtTheBufferEdge(LineEnds::crOrCrLf);
}

TEST(RecordBatch, LineEndsAtTheBufferEdgeAgreeWithTheRecordLoopForLineFeedText) {
  agreeWithTheRecordLoopAtTheBufferEdge(LineEnds::lf);
}

// Random records, and the batch must not stop early while records are plain
// and room is plenty.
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
    SCOPED_TRACE(::testing::Message() << "trial " << trial);
    expectSameAsTheLoop(got, recordByRecord(input, ends), ColumnRange{begin, end}, stopBeforeCut,
                        ends);
    if (::testing::Test::HasFailure()) return;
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

// The command line takes columns up to the longest record: records of
// hundreds to thousands of bytes, cut far past 255 (and at 32767), agree with
// the record loop in every framing, by line ends or fixed length.
TEST(RecordBatch, AgreesWithTheRecordLoopForColumnsPastTheDialogues) {
  std::mt19937 random(20270103);
  for (int trial = 0; trial < 1500; ++trial) {
    const LineEnds ends = trial % 2 == 0 ? LineEnds::crOrCrLf : LineEnds::lf;
    S input(std::uniform_int_distribution<std::size_t>(0, 12000)(random), 'x');
    const int spacing = std::uniform_int_distribution<int>(200, 4000)(random);
    for (std::size_t i = 0; i < input.size(); ++i) {
      if (std::uniform_int_distribution<int>(0, spacing)(random) == 0) {
        input[i] = ends == LineEnds::lf ? '\n' : '\r';
        if (ends == LineEnds::crOrCrLf && i + 1 < input.size()) input[++i] = '\n';
      } else {
        input[i] = static_cast<char>('a' + i % 26);
      }
    }
    const bool longest = trial % 10 == 0;
    const auto begin = static_cast<std::int16_t>(
        longest ? 32767 : std::uniform_int_distribution<int>(1, 3000)(random));
    const auto end = static_cast<std::int16_t>(
        longest ? 32767 : std::uniform_int_distribution<int>(begin, 3500)(random));
    const bool stopBeforeCut = trial % 3 == 0;
    const std::size_t room = std::uniform_int_distribution<std::size_t>(0, 14000)(random);
    SCOPED_TRACE(::testing::Message() << "trial " << trial << ", columns " << begin << " to " << end
                                      << ", room " << room);
    expectSameAsTheLoop(copy(input, room, ColumnRange{begin, end}, stopBeforeCut, ends),
                        recordByRecord(input, ends), ColumnRange{begin, end}, stopBeforeCut, ends);
    if (::testing::Test::HasFailure()) return;
    // The same bytes as fixed-length records.
    const int shortest = std::clamp(end - 100, 1, 4000);
    const int length = std::uniform_int_distribution<int>(shortest, 4000)(random);
    const auto bytes = static_cast<std::size_t>(length);
    const Batch fixed = copyFramed(input, 2 * input.size() + 400, ColumnRange{begin, end}, false,
                                   RecordFraming{LineEnds::lf, length});
    S expected;
    for (std::size_t i = 0; i < input.size() / bytes; ++i) {
      expected += testing::referenceCut(input.substr(i * bytes, bytes), begin, end);
    }
    ASSERT_EQ(fixed.output, expected) << "records of " << length;
  }
}

// Fixed-length records of any bytes: the whole records at the front, each cut
// by the rule, as many as fit, and with room to spare all of them, whatever
// their length and the columns; inputs of up to a few blocks (of about 4 KiB
// of records) and the records left after the last.
TEST(RecordBatch, AgreesWithTheRuleOnRandomFixedLengthRecords) {
  std::mt19937 random(20261223);
  for (int trial = 0; trial < 6000; ++trial) {
    const bool short_ = trial % 3 != 0;
    const int length = std::uniform_int_distribution<int>(1, short_ ? 70 : 300)(random);
    const auto bytes = static_cast<std::size_t>(length);
    const std::size_t most = trial % 2 == 0 ? 700 : 13000;
    S input(std::uniform_int_distribution<std::size_t>(0, most)(random), ' ');
    for (char& byte : input) byte = static_cast<char>(random());
    const bool wide = trial % 5 == 0;
    const auto begin =
        static_cast<std::int16_t>(std::uniform_int_distribution<int>(1, wide ? 70 : 12)(random));
    const auto end = static_cast<std::int16_t>(
        std::uniform_int_distribution<int>(begin, wide ? 90 : 14)(random));
    const bool stopBeforeCut = trial % 4 == 0;
    const bool ample = trial % 2 == 0;
    const std::size_t room = ample ? 2 * input.size() + 400
                                   : std::uniform_int_distribution<std::size_t>(0, most)(random);
    const Batch got = copyFramed(input, room, ColumnRange{begin, end}, stopBeforeCut,
                                 RecordFraming{LineEnds::lf, length});
    SCOPED_TRACE(::testing::Message() << "trial " << trial << ": records of " << length
                                      << ", columns " << begin << " to " << end << ", room " << room
                                      << (stopBeforeCut ? ", stopping before a cut" : ""));
    const auto whole = input.size() / bytes;
    ASSERT_LE(got.records, whole);
    S expected;
    for (std::size_t i = 0; i < got.records; ++i) {
      expected += testing::referenceCut(input.substr(i * bytes, bytes), begin, end);
    }
    ASSERT_EQ(got.output, expected);
    ASSERT_EQ(got.consumed, got.records * bytes);
    ASSERT_EQ(got.last, got.records == 0 ? S() : input.substr((got.records - 1) * bytes, bytes));
    // Records of any bytes, not lines of text: no watch for split characters.
    ASSERT_EQ(got.splits, 0u);
    const bool cut = length >= end;
    if (stopBeforeCut && cut) {
      ASSERT_EQ(got.records, 0u);
    } else if (ample) {
      ASSERT_EQ(got.records, whole);
    } else if (got.records < whole) {
      // Stopped for want of room: the next record would not have fitted.
      const std::size_t next =
          testing::referenceCut(input.substr(got.records * bytes, bytes), begin, end).size();
      ASSERT_GT(got.output.size() + next, room);
    }
  }
}

// The record loop hands plain text to the batch copy, and the batch takes it
// the fast way, whatever frames the records: more than one stretch of input
// (256 KiB) and of the output buffer.
TEST(RecordLoop, TakesPlainTextABlockAtOnce) {
  const struct {
    const char* what;
    S lineEnd;
    LineEnds ends;
    int recordLength;
  } cases[] = {
      {"CR LF", "\r\n", LineEnds::crOrCrLf, 0},
      {"LF text", "\n", LineEnds::lf, 0},
      {"records of 80 bytes", "", LineEnds::lf, 80},
  };
  const testing::TemporaryFolder folder("loop");
  for (const auto& c : cases) {
    const S input = recordsOfLetters(0, 160, c.lineEnd, 1024 * 1024);
    const LoopRun run =
        copyThroughTheLoop(folder, input, ColumnRange{10, 20}, c.ends, c.recordLength);
    const double records =
        c.recordLength != 0
            ? static_cast<double>((input.size() + 79) / 80)
            : static_cast<double>(std::count(input.begin(), input.end(), c.lineEnd.back()));
    EXPECT_EQ(run.recordsIn, records) << c.what;
    EXPECT_GE(run.recordsAtOnce, 0.9 * run.recordsIn)
        << c.what << ": " << run.recordsAtOnce << " of " << run.recordsIn
        << " records a block at once";
  }
}

// By default a 10 that no 13 ending a record comes right before is data, and
// the loop counts every one, wherever it lies: in a record the batch takes one
// by one, in one that begins in such a block and ends in a block of usual
// records, at the end of a stretch of input, in the last record.
TEST(RecordLoop, CountsTheLineFeedsRecordsHoldAsData) {
  const S usual = recordsOfLetters(0, 160, "\r\n", 64 * 1024);
  const S longRecord = S(10, 'a') + "\n" + S(100, 'b') + "\r\n";
  S acrossTheStretch = usual;
  while (acrossTheStretch.size() < 256 * 1024 - 1) acrossTheStretch += "0123456789\r\n";
  acrossTheStretch.resize(256 * 1024 - 1);
  acrossTheStretch.back() = 'x';
  acrossTheStretch += "\nz" + usual;
  S everyRecord;
  for (int i = 0; i < 2000; ++i) everyRecord += "name\nvalue " + std::to_string(i) + "\r\n";
  const struct {
    const char* what;
    S input;
    std::uint64_t lineFeeds;
  } cases[] = {
      {"lines ended by LF alone", "one\ntwo\nthree\n", 3},
      {"CR LF text", usual, 0},
      {"CR alone", "one\rtwo\r", 0},
      {"LF CR", "one\n\rtwo\n\r", 2},
      {"a record over three blocks, then usual ones", longRecord + usual, 1},
      {"after usual records, a long one", usual + longRecord + usual, 1},
      {"a long one that the loop takes, for its 0",
       S(10, 'a') + "\n" + S(100, 'b') + "\0c\r\n" + usual, 1},
      {"a long one taken one by one, for a 10 in its last block",
       S(10, 'a') + "\n" + S(100, 'b') + "\nc\r\n" + usual, 2},
      {"across the end of a stretch", acrossTheStretch, 1},
      {"in every record", everyRecord, 2000},
      {"in the last record, unended", usual + "x\ny", 1},
  };
  const testing::TemporaryFolder folder("loop");
  for (const auto& c : cases) {
    EXPECT_EQ(
        copyThroughTheLoop(folder, c.input, ColumnRange{3, 5}, LineEnds::crOrCrLf).lineFeedsInData,
        c.lineFeeds)
        << c.what;
  }
  // LF text and fixed-length records count none: a 10 there is what it should be.
  EXPECT_EQ(
      copyThroughTheLoop(folder, "one\ntwo\n", ColumnRange{3, 5}, LineEnds::lf).lineFeedsInData,
      0u);
  EXPECT_EQ(
      copyThroughTheLoop(folder, "one\ntwo\n", ColumnRange{3, 5}, LineEnds::lf, 4).lineFeedsInData,
      0u);
}

// A column unit of the tests' own, as a unit is added: one piece that the
// batch copy and the rule are built with. "~" and the byte after it in the
// record are one column, so that a cut never splits the two; every other byte
// is one. A block without a "~" counts as bytes do.
struct PairedColumns {
  static std::optional<ColumnBytes> find(std::string_view record, ColumnRange columns) {
    std::size_t at = 0;
    std::size_t first = 0;
    for (int column = 1; column <= columns.endColumn; ++column) {
      if (at == record.size()) return std::nullopt;
      if (column == columns.beginColumn) first = at;
      at += record[at] == '~' && at + 1 < record.size() ? 2 : 1;
    }
    return ColumnBytes{first, at};
  }
  static constexpr bool kCutsMaySplitCharacters = false;
  static constexpr bool kEveryBlockCountsAsBytes = false;
  static constexpr bool kCountsAsBytesWhereAscii = false;
  static bool countsAsBytes(const char* block, std::size_t count) {
    return std::memchr(block, '~', count) == nullptr;
  }
};

TEST(ColumnUnit, CutsWhereTheUnitPutsTheColumns) {
  const struct {
    S record;
    std::int16_t begin, end;
    S kept;
    bool cut;
  } cases[] = {
      {"ab~cd", 2, 3, "ad", true}, {"ab~cd", 3, 3, "abd", true}, {"a~", 2, 2, "a", true},
      {"~~~", 1, 1, "~", true},    {"a~b", 3, 3, "a~b", false},  {"x~y~z", 1, 3, "", true},
      {"", 1, 1, "", false},
  };
  for (const auto& c : cases) {
    const StrippedRecord got = stripColumns<PairedColumns>(c.record, ColumnRange{c.begin, c.end});
    EXPECT_EQ(S(got.left) + S(got.right), c.kept) << c.record << " " << c.begin << "-" << c.end;
    EXPECT_EQ(got.cut, c.cut) << c.record << " " << c.begin << "-" << c.end;
  }
}

// A cut by bytes splits a character where a well-formed sequence begins
// before an edge of the cut and ends after it; a byte that belongs to none is a
// column of its own, and so is no split.
TEST(ColumnUnit, ACutByBytesThatSplitsACharacterIsToldApart) {
  const struct {
    S record;
    std::int16_t begin, end;
    bool splits;
  } cases[] = {
      {"Jos\xC3\xA9 12", 4, 4, true},   // the lead of é
      {"Jos\xC3\xA9 12", 5, 5, true},   // its continuation
      {"Jos\xC3\xA9 12", 4, 5, false},  // all of it
      {"Jos\xC3\xA9 12", 1, 3, false},  // up to it
      {"Jos\xC3\xA9 12", 6, 7, false},  // after it
      {"a\xE2\x82\xAC"
       "b",
       3, 4, true},  // the last two of €
      {"a\xE2\x82\xAC"
       "b",
       2, 3, true},  // the first two
      {"a\xE2\x82\xAC"
       "b",
       2, 4, false},
      {"\xF0\x9F\x98\x80z", 4, 5, true},  // the last byte of four, and z
      {"\xF0\x9F\x98\x80z", 1, 4, false},
      {"x\xF0\x9F\x98\x80", 1, 3, true},  // x and two of four
      {"ab\x80\x80"
       "cd",
       3, 3, false},  // continuation bytes of nothing
      {"a\xC3"
       "b\xA9",
       2, 2, false},  // a lead that leads nothing
      {"a\xC0\x80"
       "b",
       2, 2, false},  // an overlong form is two bytes
      {"a\xED\xA0\x80"
       "b",
       2, 3, false},  // a surrogate is three bytes
      {"a\xF4\x90\x80\x80"
       "b",
       2, 3, false},               // above U+10FFFF
      {"a\xE2\x82", 3, 3, false},  // cut short by the record's end
  };
  for (const auto& c : cases) {
    const StrippedRecord pieces = stripColumns<ByteColumns>(c.record, ColumnRange{c.begin, c.end});
    ASSERT_TRUE(pieces.cut) << ::testing::PrintToString(c.record);
    EXPECT_EQ(
        cutSplitsCharacter(c.record, pieces.left.size(), c.record.size() - pieces.right.size()),
        c.splits)
        << ::testing::PrintToString(c.record) << " " << c.begin << "-" << c.end;
  }
}

// Text of UTF-8 characters, bytes that belong to none and line ends, cut by
// bytes: the batch counts every record whose cut split a character as the rule
// does, whichever way it took the record, in both framings of lines; records of
// fixed length hold any bytes, and are not watched.
TEST(RecordBatch, CountsTheCutsThatSplitCharactersAsTheRuleDoes) {
  std::mt19937 random(20270103);
  const S pieces[] = {"a",    "b",    "c",    " ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                      "\x80", "\xC3", "\r\n", "\n"};
  std::size_t splitsSeen = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    const bool lineFeedText = trial % 3 == 1;
    const bool fixed = trial % 3 == 2;
    S input;
    if (trial % 4 != 3) {
      // Mostly letters, so that blocks of usual records come too.
      const int letters = std::uniform_int_distribution<int>(0, 30)(random);
      const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 800)(random);
      while (input.size() < size) {
        const int pick = std::uniform_int_distribution<int>(0, letters + 10)(random);
        input += pick <= letters ? pieces[pick % 4] : pieces[pick - letters - 1 + 0];
      }
    } else {
      // Records of up to a few blocks of plain text, now and then with a
      // character near their start, where the cut's edges are: blocks of
      // ASCII between an edge and the record's line end.
      const std::size_t records = std::uniform_int_distribution<std::size_t>(1, 30)(random);
      for (std::size_t i = 0; i < records; ++i) {
        S record(std::uniform_int_distribution<std::size_t>(0, 220)(random), 'x');
        if (!record.empty() && std::uniform_int_distribution<int>(0, 3)(random) == 0) {
          const std::size_t at = std::uniform_int_distribution<std::size_t>(
              0, std::min<std::size_t>(record.size(), 28) - 1)(random);
          record.replace(at, 1, pieces[std::uniform_int_distribution<int>(4, 8)(random)]);
        }
        input += record + (lineFeedText ? "\n" : "\r\n");
      }
    }
    const auto begin = static_cast<std::int16_t>(std::uniform_int_distribution<int>(1, 20)(random));
    const auto end =
        static_cast<std::int16_t>(std::uniform_int_distribution<int>(begin, begin + 6)(random));
    const ColumnRange columns{begin, end};
    SCOPED_TRACE(::testing::Message() << "trial " << trial);
    if (fixed) {
      const int length = std::uniform_int_distribution<int>(1, 40)(random);
      const Batch got = copyFramed(input, 2 * input.size() + 400, columns, false,
                                   RecordFraming{LineEnds::lf, length});
      ASSERT_EQ(got.splits, 0u);
    } else {
      const LineEnds ends = lineFeedText ? LineEnds::lf : LineEnds::crOrCrLf;
      const Batch got = copy(input, 2 * input.size() + 400, columns, false, ends);
      expectSameAsTheLoop(got, recordByRecord(input, ends), columns, false, ends);
      splitsSeen += got.splits;
    }
    if (::testing::Test::HasFailure()) return;
  }
  // The inputs must hold such cuts at all for the comparison to mean anything.
  EXPECT_GT(splitsSeen, 1000u);
}

// The batch copy with that unit, in each set of instructions this machine runs.
template <class Kernels>
Batch copyByPairs(const S& input, std::size_t room, ColumnRange columns, bool stopBeforeCut,
                  LineEnds ends) {
  S output(room + 16, '#');
  const CopiedBatch got =
      ends == LineEnds::lf
          ? batch::BatchCopy<batch::LineFeedFraming, PairedColumns, Kernels>(
                input, output.data(), room, columns, stopBeforeCut, batch::LineFeedFraming(columns))
                .copy()
          : batch::BatchCopy<batch::CarriageReturnFraming, PairedColumns, Kernels>(
                input, output.data(), room, columns, stopBeforeCut,
                batch::CarriageReturnFraming(columns))
                .copy();
  EXPECT_EQ(output.substr(room), S(16, '#'));
  return Batch{output.substr(0, got.produced),
               got.consumed,
               got.records,
               S(got.lastRecord),
               got.recordsAtOnce,
               got.lineFeedsInData};
}

// Where a "~" is, the records around it are cut one by one, by the unit;
// elsewhere a block at once, as bytes. Without a "~" the copy is the byte
// unit's, fast path and all.
void cutByTheUnit(LineEnds ends) {
  const bool lineFeedText = ends == LineEnds::lf;
  std::mt19937 random(20261223);
  std::size_t atOnce = 0, oneByOne = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    // None at all, one now and then, or many.
    const int pairs = trial % 3 == 0 ? 0 : trial % 3 == 1 ? 400 : 20;
    const int letters = std::uniform_int_distribution<int>(2, 100)(random);
    S input(std::uniform_int_distribution<std::size_t>(0, 700)(random), ' ');
    for (std::size_t i = 0; i < input.size(); ++i) {
      if (pairs != 0 && std::uniform_int_distribution<int>(0, pairs)(random) == 0) {
        input[i] = '~';
      } else if (std::uniform_int_distribution<int>(0, letters)(random) == 0) {
        input[i] = lineFeedText ? '\n' : '\r';
        if (!lineFeedText && i + 1 < input.size()) input[++i] = '\n';
      } else {
        input[i] = static_cast<char>('a' + i % 26);
      }
    }
    const auto begin = static_cast<std::int16_t>(std::uniform_int_distribution<int>(1, 12)(random));
    const auto end =
        static_cast<std::int16_t>(std::uniform_int_distribution<int>(begin, 14)(random));
    const ColumnRange columns{begin, end};
    const bool stopBeforeCut = trial % 5 == 0;
    const std::size_t room = trial % 2 == 0
                                 ? 2 * input.size() + 400
                                 : std::uniform_int_distribution<std::size_t>(0, 700)(random);
    std::vector<Batch> builds{
        copyByPairs<batch::BytewiseKernels>(input, room, columns, stopBeforeCut, ends)};
#if defined(__SSE2__)
    builds.push_back(copyByPairs<batch::Sse2Kernels>(input, room, columns, stopBeforeCut, ends));
#endif
#if defined(VARNOK_WIDE_BATCH)
    if (canRun(Instructions::avx2)) {
      builds.push_back(copyByPairs<batch::Avx2Kernels>(input, room, columns, stopBeforeCut, ends));
    }
    if (canRun(Instructions::avx512)) {
      builds.push_back(
          copyByPairs<batch::Avx512Kernels>(input, room, columns, stopBeforeCut, ends));
    }
#endif
    SCOPED_TRACE(::testing::Message() << "trial " << trial);
    for (const Batch& got : builds) {
      expectSameAsTheLoop<PairedColumns>(got, recordByRecord(input, ends), columns, stopBeforeCut,
                                         ends);
      EXPECT_EQ(got.atOnce, builds.front().atOnce);
    }
    if (pairs == 0) {
      const Batch bytes = copy(input, room, columns, stopBeforeCut, ends);
      EXPECT_EQ(builds.front().output, bytes.output);
      EXPECT_EQ(builds.front().atOnce, bytes.atOnce);
    }
    if (::testing::Test::HasFailure()) return;
    atOnce += builds.front().atOnce;
    oneByOne += builds.front().records - builds.front().atOnce;
  }
  // Both ways were taken, many times.
  EXPECT_GT(atOnce, 10000u);
  EXPECT_GT(oneByOne, 10000u);
}

TEST(RecordBatch, CutsByTheUnitWhereColumnsAreNotBytes) {
  cutByTheUnit(LineEnds::crOrCrLf);
}

TEST(RecordBatch, CutsByTheUnitWhereColumnsAreNotBytesInLineFeedText) {
  cutByTheUnit(LineEnds::lf);
}

// Columns of characters (--utf8) over whole inputs, in every framing: the
// record loop and the batch copy in each build must cut each record as the
// reference does, which counts characters by the standard's definition, apart
// from the program's code.
RecordFraming lineEndsOf(LineEnds ends) {
  return RecordFraming{ends};
}
RecordFraming recordsOf(int length) {
  return RecordFraming{LineEnds::lf, length};
}

testing::ReferenceSplit referenceSplitOf(const S& input, RecordFraming framing) {
  if (framing.recordLength != 0) {
    return testing::referenceFixedLengthRecords(input,
                                                static_cast<std::size_t>(framing.recordLength));
  }
  if (framing.lineEnds == LineEnds::lf) return testing::referenceLineFeedRecords(input);
  return testing::referenceRecords(input);
}

S writtenLineEnd(RecordFraming framing) {
  return framing.recordLength != 0 ? "" : framing.lineEnds == LineEnds::lf ? "\n" : "\r\n";
}

// The whole output of a copy with columns of characters, by the reference.
S referenceCharacterOutput(const S& input, ColumnRange columns, RecordFraming framing) {
  S output;
  for (const testing::ReferenceRecord& record : referenceSplitOf(input, framing).records) {
    output += testing::referenceCharacterCut(record.bytes, columns.beginColumn, columns.endColumn) +
              writtenLineEnd(framing);
  }
  return output;
}

// The batch copy with room to spare takes the records at the front that the
// reader gives straight from its buffer, up to one it would cut when asked to
// stop before a cut, each cut as the reference cuts it; the same in every
// build. How many it took a block at once.
std::size_t expectTheBatchCutsCharacters(const S& input, ColumnRange columns,
                                         RecordFraming framing) {
  const testing::ReferenceSplit split = referenceSplitOf(input, framing);
  std::size_t atOnce = 0;
  for (const bool stopBeforeCut : {false, true}) {
    S expected;
    std::size_t records = 0;
    std::size_t consumed = 0;
    for (const testing::ReferenceRecord& record : split.records) {
      if (!record.usual) break;
      const std::size_t characters = testing::referenceCharacterColumns(record.bytes).size();
      if (stopBeforeCut && characters >= static_cast<std::size_t>(columns.endColumn)) break;
      expected +=
          testing::referenceCharacterCut(record.bytes, columns.beginColumn, columns.endColumn) +
          writtenLineEnd(framing);
      ++records;
      consumed = record.end;
    }
    const Batch got =
        copyFramed<Utf8Columns>(input, 2 * input.size() + 400, columns, stopBeforeCut, framing);
    const char* const how = stopBeforeCut ? "stopping before a cut" : "cutting";
    EXPECT_EQ(got.output, expected) << how;
    EXPECT_EQ(got.records, records) << how;
    EXPECT_EQ(got.consumed, consumed) << how;
    EXPECT_EQ(got.last, records == 0 ? S() : split.records[records - 1].bytes) << how;
    atOnce += got.atOnce;
  }
  return atOnce;
}

S letters(std::size_t count) {
  S text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

TEST(Utf8Columns, CopiesCutWholeCharactersInEveryFraming) {
  const S e = "\xC3\xA9";             // é, two bytes
  const S euro = "\xE2\x82\xAC";      // €, three
  const S face = "\xF0\x9F\x98\x80";  // 😀, four
  const S nul(1, '\0');
  const S l100 = letters(100), l200 = letters(200), l70 = letters(70), l60 = letters(60);
  S fixed;     // 200 records of 40 bytes; the 1st and the 131st hold a character past ASCII
  S fixedCut;  // each cut by 39 to 40: those two hold 39 and 38 characters, and stay whole
  for (int i = 0; i < 200; ++i) {
    S record = letters(40);
    if (i == 0) record.replace(5, 2, e);
    if (i == 130) record.replace(20, 3, euro);
    fixed += record;
    fixedCut += i == 0 || i == 130 ? record : record.substr(0, 38);
  }
  const RecordFraming crLf = lineEndsOf(LineEnds::crOrCrLf), lf = lineEndsOf(LineEnds::lf);
  const struct {
    const char* what;
    S input;
    std::int16_t begin, end;
    S output;
    RecordFraming framing;
  } cases[] = {
      {"a two-byte character on BEGIN and END", "Jos" + e + " 12\r\n", 4, 4, "Jos 12\r\n", crLf},
      {"CR right after a character", "a" + e + "\r\n" + euro + "\rx\r\n", 2, 2,
       "a\r\n" + euro + "\r\nx\r\n", crLf},
      {"a CR inside a would-be character ends the record",
       "ab\xC3\r\xA9"
       "cd\r\n",
       3, 3,
       "ab\r\n\xA9"
       "c\r\n",
       crLf},
      {"CR LF between the bytes of a three-byte one",
       "\xE2\x82\r\n\xAC"
       "x\r\n",
       2, 2, "\xE2\r\n\xAC\r\n", crLf},
      {"an LF inside a would-be character is a column",
       "\xC3\n\xA9"
       "x\r\n",
       2, 2,
       "\xC3\xA9"
       "x\r\n",
       crLf},
      {"characters right before and after line ends", e + "\r\n" + face + "\r\n" + euro, 1, 1,
       "\r\n\r\n\r\n", crLf},
      {"NULs inside a character are dropped first",
       "\xC3" + nul +
           "\xA9"
           "x\r\n",
       1, 1, "x\r\n", crLf},
      {"NULs among the bytes of a name", "J" + nul + "os\xC3" + nul + "\xA9 12\r\n", 4, 4,
       "Jos 12\r\n", crLf},
      {"a NUL after each byte of a four-byte one",
       "\xF0" + nul + "\x9F" + nul + "\x98" + nul + "\x80!\r\n", 1, 1, "!\r\n", crLf},
      {"a 26 inside a would-be character ends the data", "ab\xC3\x1a\xA9\r\nnot read\r\n", 3, 3,
       "ab\r\n", crLf},
      {"cut short at the end of a record", "ab\xE2\x82\r\nxy\r\n", 3, 3, "ab\x82\r\nxy\r\n", crLf},
      {"cut short at the end of the file", "ab\r\ncd\xF0\x9F\x98", 3, 4, "ab\r\ncd\x98\r\n", crLf},
      {"shorter than END in characters, longer in bytes", e + e + e + "\r\nabcd\r\n", 4, 4,
       e + e + e + "\r\nabc\r\n", crLf},
      {"a record from a block past ASCII ending in an ASCII one",
       e + l100 + "\r\n" + letters(30) + "\r\n" + l70 + "\r\n", 50, 60,
       e + l100.substr(0, 48) + l100.substr(59) + "\r\n" + letters(30) + "\r\n" +
           l70.substr(0, 49) + l70.substr(60) + "\r\n",
       crLf},
      {"a record over three blocks, the first past ASCII",
       letters(5) + euro + l200 + "\r\n" + letters(64) + "\r\n", 100, 110,
       letters(5) + euro + l200.substr(0, 93) + l200.substr(104) + "\r\n" + letters(64) + "\r\n",
       crLf},
      {"a character across the edge of a block", letters(63) + e + letters(40) + "\r\n", 63, 64,
       letters(62) + letters(40) + "\r\n", crLf},
      {"a record from an ASCII block ending in one past ASCII",
       l60 + "\r\n" + letters(10) + face + letters(80) + "\r\n" + l100 + "\r\n", 11, 12,
       l60.substr(0, 10) + l60.substr(12) + "\r\n" + letters(10) + letters(80).substr(1) + "\r\n" +
           l100.substr(0, 10) + l100.substr(12) + "\r\n",
       crLf},
      {"LF text: a two-byte character on BEGIN and END", "Jos" + e + " 12\n", 4, 4, "Jos 12\n", lf},
      {"LF text: CR LF after a character, a last line ending in CR", "a" + e + "\r\n" + e + "\r", 2,
       2, "a\n" + e + "\n", lf},
      {"LF text: a CR inside a would-be character is a column", "\xC3\r\xA9\n", 2, 2, "\xC3\xA9\n",
       lf},
      {"LF text: 0 and 26 are columns of their own", "\xC3" + nul + "\xA9\n\xE2\x1a\x82\xAC\n", 1,
       1, nul + "\xA9\n\x1a\x82\xAC\n", lf},
      {"LF text: an LF inside a would-be character ends the line", "\xC3\n\xA9x\n", 1, 1, "\nx\n",
       lf},
      {"LF text: cut short at the end of the file", "ab\ncd\xE2\x82", 3, 3, "ab\ncd\x82\n", lf},
      {"LF text: a record from a block past ASCII ending in an ASCII one",
       e + l100 + "\n" + l70 + "\n", 50, 60,
       e + l100.substr(0, 48) + l100.substr(59) + "\n" + l70.substr(0, 49) + l70.substr(60) + "\n",
       lf},
      {"records of 8 bytes", "Jos" + e + " 12" + "Ann  34 ", 4, 4, "Jos 12Ann 34 ", recordsOf(8)},
      {"records of 6 bytes, 3 characters", e + e + e + "abcdef", 4, 5, e + e + e + "abcf",
       recordsOf(6)},
      {"a character split between two records", "Jos\xC3\xA9 12", 4, 4, "Jos\xA9 1", recordsOf(4)},
      {"records: 0, 10, 13 and 26 are columns of their own",
       "\xC3" + nul + "\xA9x\xC3\r\xA9\n\xC3\x1a\xA9y", 2, 2, "\xC3\xA9x\xC3\xA9\n\xC3\xA9y",
       recordsOf(4)},
      {"records: a last shorter one", "ab" + e + "cx" + euro, 2, 2, "a" + e + "cx", recordsOf(5)},
      {"records: blocks of them, two past ASCII", fixed, 39, 40, fixedCut, recordsOf(40)},
  };
  const testing::TemporaryFolder folder("utf8");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ColumnRange columns{c.begin, c.end};
    EXPECT_EQ(referenceCharacterOutput(c.input, columns, c.framing), c.output);
    EXPECT_EQ(copyThroughTheLoop(folder, c.input, columns, c.framing.lineEnds,
                                 c.framing.recordLength, ColumnUnit::character)
                  .output,
              c.output);
    expectTheBatchCutsCharacters(c.input, columns, c.framing);
  }
}

// Random text of characters, bytes that are none, line ends, 0 and 26, with
// long stretches of ASCII between, so that the batch meets blocks of either
// kind in every order: every framing, cut and stopping before a cut, against
// the reference; the record loop now and then.
TEST(Utf8Columns, BatchAndLoopAgreeWithTheReferenceOnRandomText) {
  std::mt19937 random(20270105);
  const testing::TemporaryFolder folder("utf8");
  std::size_t atOnce = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const RecordFraming framing =
        trial % 3 == 0 ? lineEndsOf(LineEnds::crOrCrLf)
        : trial % 3 == 1
            ? lineEndsOf(LineEnds::lf)
            : recordsOf(std::uniform_int_distribution<int>(1, trial % 2 == 0 ? 20 : 150)(random));
    const int lineEnds = std::uniform_int_distribution<int>(4, 150)(random);
    const testing::Utf8Mix pastAscii{
        .lineEnds = lineEnds, .specials = trial % 4 == 0 ? 60 : 0, .badBytes = 4, .characters = 2};
    const testing::Utf8Mix ascii{
        .lineEnds = lineEnds, .specials = 0, .badBytes = 0, .characters = 0};
    S input;
    const int stretches = std::uniform_int_distribution<int>(1, 8)(random);
    for (int i = 0; i < stretches; ++i) {
      const auto pieces =
          std::uniform_int_distribution<std::size_t>(0, i % 2 == 0 ? 150 : 600)(random);
      input += testing::randomUtf8Text(random, pieces, i % 2 == 0 ? pastAscii : ascii);
    }
    const bool wide = trial % 5 == 0;
    const auto begin =
        static_cast<std::int16_t>(std::uniform_int_distribution<int>(1, wide ? 80 : 12)(random));
    const auto end = static_cast<std::int16_t>(
        std::uniform_int_distribution<int>(begin, wide ? 100 : 14)(random));
    const ColumnRange columns{begin, end};
    SCOPED_TRACE(::testing::Message() << "trial " << trial << ", columns " << begin << " to " << end
                                      << ", input " << ::testing::PrintToString(input));
    atOnce += expectTheBatchCutsCharacters(input, columns, framing);
    if (trial % 10 == 0) {
      EXPECT_EQ(copyThroughTheLoop(folder, input, columns, framing.lineEnds, framing.recordLength,
                                   ColumnUnit::character)
                    .output,
                referenceCharacterOutput(input, columns, framing));
    }
    if (::testing::Test::HasFailure()) return;
  }
  // The stretches of ASCII went the fast way, many times.
  EXPECT_GT(atOnce, 10000u) << atOnce;
}

}  // namespace
}  // namespace varnok
