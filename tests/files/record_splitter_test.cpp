#include "files/record_splitter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/failure.hpp"

namespace varnok {
namespace {

// Gives the bytes in pieces of at most `step` bytes, whatever room there is.
class SteppedSource : public BufferedSource {
 public:
  SteppedSource(std::string bytes, std::size_t step, std::size_t buffer = 65536)
      : BufferedSource(buffer), bytes_(std::move(bytes)), step_(step) {}
  std::size_t read(char* into, std::size_t capacity) override {
    const std::size_t count = std::min({step_, capacity, bytes_.size() - at_});
    bytes_.copy(into, count, at_);
    at_ += count;
    return count;
  }

 private:
  std::string bytes_;
  std::size_t step_;
  std::size_t at_ = 0;
};

std::vector<std::string> split(const std::string& bytes, std::size_t step, std::size_t buffer) {
  SteppedSource source(bytes, step, buffer);
  RecordSplitter splitter(source);
  std::vector<std::string> records;
  while (!splitter.atEnd()) records.emplace_back(splitter.readRecord());
  return records;
}

struct SplitCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> records;
  friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

class RecordSplitterTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(RecordSplitterTest, SameRecordsForEverySplitOfTheInput) {
  const SplitCase& c = GetParam();
  for (std::size_t buffer : {1u, 2u, 3u, 5u, 64u}) {
    for (std::size_t step = 1; step <= c.bytes.size() + 1; ++step) {
      EXPECT_EQ(split(c.bytes, step, buffer), c.records) << "buffer " << buffer << " step " << step;
    }
  }
}

using S = std::string;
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

TEST(RecordSplitter, RecordOf32767BytesReadsAndOneMoreFailsWith5) {
  const std::string longest(32767, 'x');
  EXPECT_EQ(split(longest + "\r\n", 4096, 65536), std::vector<std::string>{longest});
  EXPECT_EQ(split(longest, 70000, 65536), std::vector<std::string>{longest});
  for (std::size_t buffer : {1000u, 65536u}) {
    SteppedSource source(longest + "x\r\n", 4096, buffer);
    RecordSplitter splitter(source);
    try {
      splitter.readRecord();
      ADD_FAILURE() << "a record of 32768 bytes was read";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.failureNumber, 5);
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

}  // namespace
}  // namespace varnok
