/*
 * Checks how typed lines become 16-bit integers or text. One table of integer cases serves two
 * parameterized tests, one in the ordinary locale and one under a decimal comma, and both go
 * through expectConverts, which repeats each line in four rounding modes. The floating-point mode
 * and the locale are state of the process, so they are changed only around the calls under test.
 * Text conversion has a plain test of its own.
 */
#include "dialogue/conversions.hpp"

#include <gtest/gtest.h>

#include <cfenv>

#include "support/decimal_comma_locale.hpp"

namespace varnok {
namespace {

using Outcome = IntegerConversion::Outcome;

struct IntegerCase {
  const char* line;
  Outcome outcome;
  // Compared only when the outcome is Outcome::value. In the other rows the 0 merely fills the
  // field.
  std::int16_t value;
  friend void PrintTo(const IntegerCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }
};

class ConvertIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

// The same whatever rounding the caller has set.
void expectConverts(const IntegerCase& c) {
  // The expected answer does not change with the mode: 12.51 must give 13 under FE_DOWNWARD too,
  // and 12.5 must give 12 under FE_UPWARD.
  for (const int rounding : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(rounding), 0);
    const IntegerConversion got = convertInteger(c.line);
    // Set back before the expectations, so that a failed one cannot leave a directed mode behind
    // for the next test.
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(got.outcome, c.outcome) << "'" << c.line << "' rounding " << rounding;
    // A rejected or overflowing line has no number to compare, so what `value` then holds is left
    // open.
    if (c.outcome == Outcome::value) {
      EXPECT_EQ(got.value, c.value) << "'" << c.line << "' rounding " << rounding;
    }
  }
}

TEST_P(ConvertIntegerTest, Converts) {
  expectConverts(GetParam());
}

// The answers are read by the program's own rules, never the locale's: under
// one with a decimal comma (the full-screen program takes the user's
// character type) "2.6" is still 3, and "2,6" still no number.
TEST_P(ConvertIntegerTest, ConvertsTheSameUnderADecimalCommaLocale) {
  const testing::DecimalCommaLocale& locale = testing::DecimalCommaLocale::made();
  // A machine where the locale cannot be made reports a skip with the reason, not a failure.
  if (!locale.whyNot().empty()) GTEST_SKIP() << locale.whyNot();
  // Must stay a named local: it has to outlive the call to expectConverts below.
  const testing::InDecimalCommaLocale in(locale);
  // Without this check the test could pass in the ordinary locale and prove nothing about the
  // comma.
  ASSERT_EQ(in.decimalPoint(), ",") << "the test is not in the locale";
  expectConverts(GetParam());
}

// Halves go to the even neighbour before the range is checked: 32767.5 becomes 32768 and
// overflows, while -32768.5 becomes -32768 and fits. Hexadecimal fills 16 bits, so &HFFFF is 65535
// - 65536 = -1. 0.49999999999999994 is the largest double below one half; adding 0.5 and cutting
// off the fraction would wrongly give 1. No name generator is given, so tests are numbered by
// position, and a row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertIntegerTest,
    ::testing::Values(
        IntegerCase{"12", Outcome::value, 12}, IntegerCase{"+12", Outcome::value, 12},
        IntegerCase{"1 2", Outcome::value, 12}, IntegerCase{"12.5", Outcome::value, 12},
        IntegerCase{"13.5", Outcome::value, 14}, IntegerCase{"12.51", Outcome::value, 13},
        IntegerCase{"-2.5", Outcome::value, -2}, IntegerCase{"1E2", Outcome::value, 100},
        IntegerCase{"1d2", Outcome::value, 100}, IntegerCase{"25e-1", Outcome::value, 2},
        IntegerCase{"&H10", Outcome::value, 16}, IntegerCase{"&HFFFF", Outcome::value, -1},
        IntegerCase{"&hff", Outcome::value, 255}, IntegerCase{"&O17", Outcome::value, 15},
        IntegerCase{"&17", Outcome::value, 15}, IntegerCase{"&H", Outcome::value, 0},
        IntegerCase{"&H10000", Outcome::overflow, 0}, IntegerCase{"&H1 2", Outcome::rejected, 0},
        IntegerCase{"32767.5", Outcome::overflow, 0}, IntegerCase{"-32768", Outcome::value, -32768},
        IntegerCase{"32767", Outcome::value, 32767}, IntegerCase{"40000", Outcome::overflow, 0},
        IntegerCase{"40000%", Outcome::typeMismatch, 0}, IntegerCase{"12%", Outcome::value, 12},
        IntegerCase{"1.5%", Outcome::typeMismatch, 0},
        IntegerCase{"1.5&", Outcome::typeMismatch, 0}, IntegerCase{"12&", Outcome::value, 12},
        IntegerCase{"12.5!", Outcome::value, 12}, IntegerCase{"12#", Outcome::value, 12},
        IntegerCase{"12x", Outcome::rejected, 0}, IntegerCase{"1,2", Outcome::rejected, 0},
        IntegerCase{"-", Outcome::value, 0}, IntegerCase{"- 5", Outcome::value, -5},
        IntegerCase{"", Outcome::value, 0}, IntegerCase{"   ", Outcome::value, 0},
        IntegerCase{".", Outcome::value, 0}, IntegerCase{"abc", Outcome::rejected, 0},
        IntegerCase{"  7  ", Outcome::value, 7}, IntegerCase{"1e999", Outcome::overflow, 0},
        IntegerCase{"1e-999", Outcome::value, 0},
        IntegerCase{"0000000000000000000012", Outcome::value, 12},
        // The prefixed forms: either case, blanks before and after, a type
        // mark, a digit beyond the base.
        IntegerCase{"&o17", Outcome::value, 15}, IntegerCase{"&O", Outcome::value, 0},
        IntegerCase{"  &H10  ", Outcome::value, 16}, IntegerCase{"&H1%", Outcome::value, 1},
        IntegerCase{"&18", Outcome::rejected, 0}, IntegerCase{"&HFFFFF", Outcome::overflow, 0},
        IntegerCase{"&HG", Outcome::rejected, 0},
        // The exponent: its sign, and an E without digits.
        IntegerCase{"1e+2", Outcome::value, 100}, IntegerCase{"1 e 2", Outcome::value, 100},
        IntegerCase{"1e", Outcome::value, 1}, IntegerCase{"1E%", Outcome::typeMismatch, 0},
        IntegerCase{"1E2%", Outcome::typeMismatch, 0},
        IntegerCase{"1E2&", Outcome::typeMismatch, 0},
        // The type marks at the edges of the range.
        IntegerCase{"32768%", Outcome::typeMismatch, 0},
        IntegerCase{"-32768%", Outcome::value, -32768}, IntegerCase{"40000&", Outcome::overflow, 0},
        IntegerCase{"40000!", Outcome::overflow, 0}, IntegerCase{"1.%", Outcome::typeMismatch, 0},
        IntegerCase{"2.5#", Outcome::value, 2},
        // Lines with no digit, and what may not follow a number.
        IntegerCase{"-.", Outcome::value, 0}, IntegerCase{".%", Outcome::rejected, 0},
        IntegerCase{"+-5", Outcome::rejected, 0}, IntegerCase{"12%x", Outcome::rejected, 0},
        IntegerCase{"12%%", Outcome::rejected, 0}, IntegerCase{"1.2.3", Outcome::rejected, 0},
        IntegerCase{".5", Outcome::value, 0}, IntegerCase{"-0.5", Outcome::value, 0},
        // A half to the even neighbour, on both sides of zero and at the edges.
        IntegerCase{"-13.5", Outcome::value, -14}, IntegerCase{"-12.5", Outcome::value, -12},
        IntegerCase{"-12.51", Outcome::value, -13}, IntegerCase{"1.5", Outcome::value, 2},
        IntegerCase{"0.49999999999999994", Outcome::value, 0},
        IntegerCase{"32766.5", Outcome::value, 32766},
        IntegerCase{"-32768.5", Outcome::value, -32768},
        IntegerCase{"-32767.5", Outcome::value, -32768},
        IntegerCase{"-32769.5", Outcome::overflow, 0}));

// Blanks outside quotes are dropped and those inside are kept. A comma outside quotes, or text
// after the closing quote, gives nullopt, which differs from the empty string an empty line gives.
// A quote opens a quoted text only as the first nonblank character, so a"b stays as it is, and a
// quote left open runs to the end of the line.
TEST(ConvertText, Cases) {
  EXPECT_EQ(convertText("  name.txt  "), "name.txt");
  EXPECT_EQ(convertText(""), "");
  EXPECT_EQ(convertText("    "), "");
  EXPECT_EQ(convertText("a,b"), std::nullopt);
  EXPECT_EQ(convertText(" \" a, b \" "), " a, b ");
  EXPECT_EQ(convertText("\" open to the end "), " open to the end ");
  EXPECT_EQ(convertText("\"x\"y"), std::nullopt);
  EXPECT_EQ(convertText("a\"b"), "a\"b");
  EXPECT_EQ(convertText(" y "), "y");
}

}  // namespace
}  // namespace varnok
