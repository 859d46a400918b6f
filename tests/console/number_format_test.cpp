/*
 * Checks the exact text of the screen's number formats, blanks included. One table of values goes
 * through expectFormats twice, first as the process stands and then with a decimal comma locale in
 * force; expectDoubleForms is run the same two ways for fractions and very large or small doubles.
 * The counter is compared with formatGrouped after each step, so it is held to the same rules as
 * the table.
 */
#include "console/number_format.hpp"

#include <gtest/gtest.h>

#include "support/decimal_comma_locale.hpp"

namespace varnok {
namespace {

struct FormatCase {
  double value;
  // Right-aligned in seven places; a longer text gets a % in front, as 1,000,000 with its nine
  // characters does. From 10^9 on it is six digits and an exponent: 1234567890 is 123456.789 times
  // 10^4, so 123457D+04.
  const char* grouped;
  // The double nearest to 99999950000000000000 lies 8192 above it, which is why its sixteen digits
  // end in 1.
  const char* plain;
  // GoogleTest would otherwise print the bytes of the struct, pointers included, when a case
  // fails.
  friend void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.value; }
};

class NumberFormatTest : public ::testing::TestWithParam<FormatCase> {};

void expectFormats(const FormatCase& c) {
  EXPECT_EQ(formatGrouped(c.value).view(), c.grouped);
  EXPECT_EQ(formatPlain(c.value), c.plain);
}

TEST_P(NumberFormatTest, GroupedAndPlain) {
  expectFormats(GetParam());
}

// The screen's numbers never follow the locale: the full-screen program takes
// the user's character type, and one with a decimal comma changes nothing.
TEST_P(NumberFormatTest, GroupedAndPlainUnderADecimalCommaLocale) {
  const testing::DecimalCommaLocale& locale = testing::DecimalCommaLocale::made();
  if (!locale.whyNot().empty()) GTEST_SKIP() << locale.whyNot();
  const testing::InDecimalCommaLocale in(locale);
  // Without this a locale that did not take effect would let the test pass having shown nothing.
  ASSERT_EQ(in.decimalPoint(), ",") << "the test is not in the locale";
  expectFormats(GetParam());
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, NumberFormatTest,
                         ::testing::Values(FormatCase{0, "      0", " 0 "},
                                           FormatCase{7, "      7", " 7 "},
                                           FormatCase{1234, "  1,234", " 1234 "},
                                           FormatCase{999999, "999,999", " 999999 "},
                                           FormatCase{1000000, "%1,000,000", " 1000000 "},
                                           FormatCase{1000000000, "% 100000D+04", " 1000000000 "},
                                           FormatCase{1234567890, "% 123457D+04", " 1234567890 "},
                                           FormatCase{999999999, "%999,999,999", " 999999999 "},
                                           FormatCase{9999995000, "% 100000D+05", " 9999995000 "}));

// Counts beyond 64 bits take their leading digits another way; the rounding of
// the sixth digit may carry into a new one; a negative value takes a position.
INSTANTIATE_TEST_SUITE_P(
    Edges, NumberFormatTest,
    ::testing::Values(FormatCase{9999994999, "% 999999D+04", " 9999994999 "},
                      FormatCase{1e20, "% 100000D+15", " 1D+20 "},
                      FormatCase{12345678901234567890.0, "% 123457D+14", " 1.234567890123457D+19 "},
                      FormatCase{99999950000000000000.0, "% 100000D+15", " 9.999995000000001D+19 "},
                      FormatCase{1e300, "% 100000D+295", " 1D+300 "},
                      FormatCase{-1234, " -1,234", "-1234 "},
                      FormatCase{-999999, "%-999,999", "-999999 "},
                      FormatCase{-1234567890, "%-123457D+04", "-1234567890 "}));

void expectDoubleForms() {
  // 10^16 has 17 digits and takes an exponent; 9999999999999998 below has 16 and is written out.
  EXPECT_EQ(formatPlain(1e16), " 1D+16 ");
  EXPECT_EQ(formatPlain(0.5), " .5 ");
  EXPECT_EQ(formatPlain(2.5), " 2.5 ");
  EXPECT_EQ(formatPlain(-5.0), "-5 ");
  EXPECT_EQ(formatPlain(9999999999999998.0), " 9999999999999998 ");
  EXPECT_EQ(formatPlain(0.001), " .001 ");
  EXPECT_EQ(formatPlain(1.5e-20), " 1.5D-20 ");
  EXPECT_EQ(formatPlain(12345678901234567890.0), " 1.234567890123457D+19 ");
}

TEST(FormatPlain, DoubleForms) {
  expectDoubleForms();
}

TEST(FormatPlain, DoubleFormsUnderADecimalCommaLocale) {
  const testing::DecimalCommaLocale& locale = testing::DecimalCommaLocale::made();
  if (!locale.whyNot().empty()) GTEST_SKIP() << locale.whyNot();
  const testing::InDecimalCommaLocale in(locale);
  ASSERT_EQ(in.decimalPoint(), ",") << "the test is not in the locale";
  expectDoubleForms();
}

TEST(FormatPlain, Integers) {
  EXPECT_EQ(formatPlain(std::int16_t{53}), " 53 ");
  // The lowest 16-bit value has no positive counterpart in 16 bits, so negating it in its own type
  // cannot give the digits.
  EXPECT_EQ(formatPlain(std::int16_t{-32768}), "-32768 ");
  EXPECT_EQ(formatPlain(std::int32_t{3800}), " 3800 ");
  EXPECT_EQ(formatPlain(std::int32_t{60000}), " 60000 ");
  EXPECT_EQ(formatPlain(std::int16_t{0}), " 0 ");
}

TEST(FormatGrouped, HalfGoesAwayFromZero) {
  // Rounding a half to the even digit would give 2 here.
  EXPECT_EQ(formatGrouped(2.5).view(), "      3");
  EXPECT_EQ(formatGrouped(1234.4).view(), "  1,234");
}

}  // namespace
}  // namespace varnok

namespace varnok {
namespace {

TEST(GroupedCount, KeepsTheTextOfFormatGrouped) {
  // The short runs of 40 steps cross 999,999, where the % appears, and 999,999,999, where the
  // exponent does; from 1234567880 the rounded text stays the same throughout.
  for (double start : {0.0, 999990.0, 999999990.0, 1234567880.0}) {
    GroupedCount count(start);
    for (int step = 0; step < 200000 && (start == 0.0 || step < 40); ++step) {
      const std::string before(count.text());
      const std::size_t changed = count.increment();
      ASSERT_EQ(count.text(), formatGrouped(count.value()).view()) << count.value();
      // The result of increment is the length of the start that stayed as it was. It means nothing
      // when the text grows, as from 999,999 to %1,000,000, so only equal lengths are compared.
      if (before.size() == count.text().size()) {
        ASSERT_EQ(before.substr(0, changed), count.text().substr(0, changed)) << count.value();
      }
    }
  }
}

}  // namespace
}  // namespace varnok
