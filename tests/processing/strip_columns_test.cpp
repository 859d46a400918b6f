#include <gtest/gtest.h>

#include <random>
#include <string>

#include "processing/processing.hpp"
#include "support/reference_rules.hpp"

namespace varnok {
namespace {

struct StripCase {
  std::int16_t begin, end;
  std::string record;
  std::string result;
  bool cut;
  friend void PrintTo(const StripCase& c, std::ostream* os) {
    *os << c.begin << "-" << c.end << " of " << c.record.size() << " bytes";
  }
};

class StripColumnsTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripColumnsTest, WorkedExamples) {
  const StripCase& c = GetParam();
  const StrippedRecord got = stripColumns<ByteColumns>(c.record, ColumnRange{c.begin, c.end});
  EXPECT_EQ(std::string(got.left) + std::string(got.right), c.result);
  EXPECT_EQ(got.cut, c.cut);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, StripColumnsTest,
    ::testing::Values(
        StripCase{3, 5, "abcdefgh", "abfgh", true}, StripCase{3, 3, "abcdefgh", "abdefgh", true},
        StripCase{1, 4, "abcdefgh", "efgh", true}, StripCase{5, 8, "abcdefgh", "abcd", true},
        StripCase{1, 8, "abcdefgh", "", true}, StripCase{3, 9, "abcdefgh", "abcdefgh", false},
        StripCase{10, 12, "abcdefgh", "abcdefgh", false}, StripCase{1, 1, "", "", false},
        StripCase{2, 3, "a\tb\x01", "a\x01", true},
        StripCase{255, 255, std::string(300, 'x'), std::string(299, 'x'), true}));

TEST(StripColumns, AgreesWithByteByByteRuleOnRandomRecords) {
  std::mt19937 random(20261223);
  for (int trial = 0; trial < 20000; ++trial) {
    const int begin = std::uniform_int_distribution<int>(1, 255)(random);
    const int end = std::uniform_int_distribution<int>(begin, 255)(random);
    std::string record(std::uniform_int_distribution<std::size_t>(0, 400)(random), ' ');
    for (char& c : record)
      c = static_cast<char>(std::uniform_int_distribution<int>(1, 255)(random));
    const StrippedRecord got = stripColumns<ByteColumns>(
        record, ColumnRange{static_cast<std::int16_t>(begin), static_cast<std::int16_t>(end)});
    ASSERT_EQ(std::string(got.left) + std::string(got.right),
              testing::referenceCut(record, begin, end))
        << "begin " << begin << " end " << end << " length " << record.size();
    ASSERT_EQ(got.cut, static_cast<int>(record.size()) >= end);
  }
}

}  // namespace
}  // namespace varnok
