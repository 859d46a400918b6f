/*
 * Checks stripColumns, which removes the columns BEGIN to END from a record, once with a byte as
 * the column and once with a UTF-8 character. For each unit a table of worked cases comes first,
 * followed by 20000 random records compared with a slower reference rule. The cut returns the
 * bytes kept as a left and a right piece, which the tests join before comparing, and a flag that
 * tells whether anything was removed. A record with fewer columns than END comes back whole with
 * the flag false, even if it reaches BEGIN.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "processing/processing.hpp"
#include "support/reference_rules.hpp"
#include "support/utf8_text.hpp"

namespace varnok {
namespace {

// One record and its expected cut. Columns count from 1 and both ends belong to the cut, so 3-5 of
// "abcdefgh" drops "cde" and leaves "abfgh". Where cut is false, result repeats the record.
struct StripCase {
  std::int16_t begin, end;
  std::string record;
  std::string result;
  bool cut;
  // GoogleTest finds this friend through the argument's type and uses it to describe a case. It
  // gives the size in place of the record, which may hold control bytes or run to 300 bytes.
  friend void PrintTo(const StripCase& c, std::ostream* os) {
    *os << c.begin << "-" << c.end << " of " << c.record.size() << " bytes";
  }
};

class StripColumnsTest : public ::testing::TestWithParam<StripCase> {};

// EXPECT rather than ASSERT lets a case report a wrong text and a wrong flag together.
TEST_P(StripColumnsTest, WorkedExamples) {
  const StripCase& c = GetParam();
  const StrippedRecord got = stripColumns<ByteColumns>(c.record, ColumnRange{c.begin, c.end});
  EXPECT_EQ(std::string(got.left) + std::string(got.right), c.result);
  EXPECT_EQ(got.cut, c.cut);
}

// The edges are an END on the last byte (5-8 of eight, cut), an END one past it (3-9, left whole
// although column 3 exists) and an empty record. In "a\tb\x01" the tab counts as one column and is
// not expanded, so 2-3 takes the tab and "b". At 255-255 a record of 300 bytes loses one and keeps
// 299.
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
  // The fixed seed makes a failing trial come back on the next run with the same standard library.
  std::mt19937 random(20261223);
  for (int trial = 0; trial < 20000; ++trial) {
    const int begin = std::uniform_int_distribution<int>(1, 255)(random);
    // Drawing END from BEGIN upwards keeps the range from ever being reversed.
    const int end = std::uniform_int_distribution<int>(begin, 255)(random);
    // Lengths up to 400 against columns up to 255 give both records that end before END and
    // records that go on behind it.
    std::string record(std::uniform_int_distribution<std::size_t>(0, 400)(random), ' ');
    // The distribution works on int because the standard does not allow char as its type. Starting
    // at 1 leaves NUL out of the records.
    for (char& c : record)
      c = static_cast<char>(std::uniform_int_distribution<int>(1, 255)(random));
    const StrippedRecord got = stripColumns<ByteColumns>(
        record, ColumnRange{static_cast<std::int16_t>(begin), static_cast<std::int16_t>(end)});
    ASSERT_EQ(std::string(got.left) + std::string(got.right),
              testing::referenceCut(record, begin, end))
        << "begin " << begin << " end " << end << " length " << record.size();
    // The flag depends on END alone: five bytes with END 5 are cut, with END 6 they are not.
    ASSERT_EQ(got.cut, static_cast<int>(record.size()) >= end);
  }
}

// Repeats text for the long records of the table: 254 times a two-byte character is 508 bytes but
// 254 columns. A count of 0 gives an empty string.
std::string times(int count, const std::string& text) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

// Columns of characters (--utf8): each case is cut by Utf8Columns and by the
// reference, written from the standard's definition of a character, and both
// must give what the case says. "é" is two bytes, "€" three, "😀" four.
TEST(Utf8Columns, CutsWholeCharactersAndEveryOtherByteAlone) {
  // Some literals are split in two because a hex escape swallows every hex digit behind it: "\xA9"
  // directly followed by "bcd" would be read as one oversized escape. A byte that belongs to no
  // well-formed character is a column by itself, so E0 80 80 "z" has four columns, and cutting 2-2
  // leaves E0 80 "z".
  const struct {
    const char* what;
    std::string record;
    // Positions count characters, not bytes. The largest case has 16383 two-byte characters and an
    // "x", 32767 bytes in 16384 columns; cutting the last two columns leaves 16382 characters.
    std::int16_t begin, end;
    std::string kept;
    // Follows the number of characters, so three characters in nine bytes with END 4 stay whole.
    bool cut;
  } cases[] = {
      {"two bytes on BEGIN and END", "Jos\xC3\xA9 12", 4, 4, "Jos 12", true},
      {"two bytes on BEGIN",
       "a\xC3\xA9"
       "bcd",
       2, 3, "acd", true},
      {"three bytes on END",
       "ab\xE2\x82\xAC"
       "cd",
       1, 3, "cd", true},
      {"four bytes on BEGIN and on END", "x\xF0\x9F\x98\x80y\xF0\x9F\x98\x80z", 2, 4, "xz", true},
      {"characters before, inside and after the cut",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 2, 5,
       "\xC3\xA9\xF0\x9F\x98\x80", true},
      {"one character, all of it", "\xF0\x9F\x98\x80", 1, 1, "", true},
      {"shorter than END in characters, longer in bytes", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 5, 6,
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", false},
      {"three characters of nine bytes, END 4", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 1, 4,
       "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", false},
      {"exactly END characters", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 4, 4,
       "\xC3\xA9\xC3\xA9\xC3\xA9", true},
      {"lone continuation bytes",
       "a\x80\xBF"
       "b",
       2, 2,
       "a\xBF"
       "b",
       true},
      {"C0 80, overlong NUL: two columns", "\xC0\x80x", 1, 1, "\x80x", true},
      {"C1 BF, overlong: two columns", "\xC1\xBFx", 2, 2, "\xC1x", true},
      {"F5 to FF lead nothing", "\xF5\x80\x80\x80\xFF\xFE", 1, 5, "\xFE", true},
      {"F8, a five-byte form of old", "\xF8\x88\x80\x80\x80", 1, 1, "\x88\x80\x80\x80", true},
      {"E0 80 80, overlong: three columns", "\xE0\x80\x80z", 2, 2, "\xE0\x80z", true},
      {"E0 9F BF, overlong U+07FF", "\xE0\x9F\xBF", 3, 3, "\xE0\x9F", true},
      {"F0 80 80 80, overlong: four columns", "\xF0\x80\x80\x80", 4, 4, "\xF0\x80\x80", true},
      {"F0 8F BF BF, overlong U+FFFF", "\xF0\x8F\xBF\xBF", 1, 1, "\x8F\xBF\xBF", true},
      {"ED A0 80, a surrogate: three columns", "\xED\xA0\x80", 1, 1, "\xA0\x80", true},
      {"ED BF BF, the last surrogate",
       "\xED\xBF\xBF"
       "a",
       3, 4, "\xED\xBF", true},
      {"ED 9F BF, U+D7FF, is one", "\xED\x9F\xBFx", 1, 1, "x", true},
      {"EE 80 80, U+E000, is one", "\xEE\x80\x80x", 1, 1, "x", true},
      {"F4 90 80 80, above U+10FFFF: four columns", "\xF4\x90\x80\x80", 2, 3, "\xF4\x80", true},
      {"F4 8F BF BF, U+10FFFF, is one",
       "\xF4\x8F\xBF\xBF"
       "a",
       1, 1, "a", true},
      {"the first of each size", "\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80.", 1, 3, ".", true},
      {"the last of each size", "\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF.", 2, 2,
       "\xDF\xBF\xF4\x8F\xBF\xBF.", true},
      {"cut short at the record's end", "ab\xE2\x82", 3, 3, "ab\x82", true},
      {"four bytes cut short: three columns", "ab\xF0\x9F\x98", 3, 5, "ab", true},
      {"four bytes cut short, END past them", "ab\xF0\x9F\x98", 3, 6, "ab\xF0\x9F\x98", false},
      {"cut short before a character", "\xE2\x82\xC3\xA9", 2, 2, "\xE2\xC3\xA9", true},
      {"a lead then ASCII",
       "\xC3"
       "A\xE2"
       "BC",
       1, 2,
       "\xE2"
       "BC",
       true},
      {"a tab and control bytes are columns", "\t\x01\xC3\xA9\x7F", 2, 3, "\t\x7F", true},
      {"column 255 behind 254 characters", times(254, "\xC3\xA9") + "\xE2\x82\xAC!", 255, 255,
       times(254, "\xC3\xA9") + "!", true},
      {"16384 characters in 32767 bytes", times(16383, "\xC3\xA9") + "x", 16383, 16384,
       times(16382, "\xC3\xA9"), true},
      {"an empty record", "", 1, 1, "", false},
  };
  for (const auto& c : cases) {
    const ColumnRange columns{c.begin, c.end};
    // The same call as in the byte tests; only the unit given as template argument changes what a
    // column is.
    const StrippedRecord got = stripColumns<Utf8Columns>(c.record, columns);
    EXPECT_EQ(std::string(got.left) + std::string(got.right), c.kept) << c.what;
    EXPECT_EQ(got.cut, c.cut) << c.what;
    // The pieces are the bytes before BEGIN and after END, as the viewer shows them.
    EXPECT_EQ(c.record.substr(0, got.left.size()), std::string(got.left)) << c.what;
    // Holding the reference to the same rows ties it to hand-written results before the random
    // test below relies on it.
    EXPECT_EQ(testing::referenceCharacterCut(c.record, c.begin, c.end), c.kept) << c.what;
  }
}

// Random records of characters, bytes that are none and their mixtures: the
// unit and the reference cut every one alike, and where the unit cuts, its
// pieces are the bytes in front of BEGIN and behind END.
TEST(Utf8Columns, AgreesWithTheReferenceOnRandomRecords) {
  std::mt19937 random(20270104);
  // The trials take these mixes in turn through trial % 3, so each serves about a third of the
  // records.
  const testing::Utf8Mix mixes[] = {
      {.lineEnds = 0, .specials = 0, .badBytes = 8, .characters = 3},
      {.lineEnds = 0, .specials = 0, .badBytes = 2, .characters = 2},
      {.lineEnds = 0, .specials = 0, .badBytes = 0, .characters = 1},
  };
  for (int trial = 0; trial < 20000; ++trial) {
    const std::string record = testing::randomUtf8Text(
        random, std::uniform_int_distribution<std::size_t>(0, 60)(random), mixes[trial % 3]);
    // Every seventh trial draws columns up to 255. Since 7 and 3 share no factor, the wide ranges
    // meet all three mixes: trial 0 takes the first, 7 the second, 14 the third.
    const bool wide = trial % 7 == 0;
    const int begin = std::uniform_int_distribution<int>(1, wide ? 255 : 40)(random);
    const int end = std::uniform_int_distribution<int>(begin, wide ? 255 : 50)(random);
    const StrippedRecord got = stripColumns<Utf8Columns>(
        record, ColumnRange{static_cast<std::int16_t>(begin), static_cast<std::int16_t>(end)});
    // One string for each column, so the size of the vector is the record's length in columns.
    const std::vector<std::string> columns = testing::referenceCharacterColumns(record);
    ASSERT_EQ(std::string(got.left) + std::string(got.right),
              testing::referenceCharacterCut(record, begin, end))
        << ::testing::PrintToString(record) << " " << begin << "-" << end;
    // Besides the flag, this secures the loop below: when cut is true, the vector has at least END
    // entries.
    ASSERT_EQ(got.cut, static_cast<int>(columns.size()) >= end);
    // Only a cut record has a defined place for the split; for one left whole, the joined text
    // above is all that is compared.
    if (got.cut) {
      std::string front;
      // Joins the columns 1 to BEGIN - 1, which is nothing when BEGIN is 1. With the joined text
      // already found equal, a correct left piece means a correct right piece too. The index stays
      // in range because BEGIN is not above END.
      for (int column = 1; column < begin; ++column)
        front += columns[static_cast<std::size_t>(column - 1)];
      ASSERT_EQ(std::string(got.left), front) << ::testing::PrintToString(record);
    }
  }
}

}  // namespace
}  // namespace varnok
