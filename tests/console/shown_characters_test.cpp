#include "console/shown_characters.hpp"

#include <gtest/gtest.h>

#include <string>

namespace varnok {
namespace {

struct CharacterCase {
  const char* name = "";
  std::string bytes{};  // the character first, what follows it after
  std::size_t length = 1;
  char32_t shown = 0;
  // GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
  // failure would show the struct as raw bytes.
  friend void PrintTo(const CharacterCase& c, std::ostream* os) { *os << c.name; }
};

class ShownCharacterTest : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(ShownCharacterTest, LengthAndGlyph) {
  const CharacterCase& c = GetParam();
  const ShownCharacter shown = shownCharacter(c.bytes);
  EXPECT_EQ(shown.length, c.length);
  // Compared as integers, so a failure prints two numbers. For FourBytesOneCell, F0 90 8D 88 gives
  // 0x10000 + 0x340 + 0x08 = 0x10348.
  EXPECT_EQ(static_cast<std::uint32_t>(shown.codePoint), static_cast<std::uint32_t>(c.shown));
}

using standIns::kNotShown;
using standIns::kNoWidth;
using standIns::kWide;

// The lambda at the end makes the row's name part of the test's name, so names must be unique and
// hold only letters, digits and underscores. The NUL row builds its string by count, since a plain
// literal would stop at the NUL and come out empty. Splitting a literal ends its hex escape: in
// TruncatedBeforeAscii the A is itself a hex digit and would be read into the escape before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShownCharacterTest,
    ::testing::Values(
        // Bytes below 128 are their own glyphs, controls included.
        CharacterCase{"Ascii", "Ab", 1, 0}, CharacterCase{"Tab", "\t", 1, 0},
        CharacterCase{"ControlByte", "\x01\xc3\xbc", 1, 0}, CharacterCase{"Delete", "\x7f", 1, 0},
        CharacterCase{"NulByte", std::string(1, '\0'), 1, 0},
        CharacterCase{"TwoBytes",
                      "\xc3\xbc"
                      "ller",
                      2, U'ü'},
        CharacterCase{"ThreeBytes", "\xe2\x82\xac", 3, U'€'},
        CharacterCase{"FourBytesOneCell", "\xf0\x90\x8d\x88", 4, U'\U00010348'},
        CharacterCase{"NoBreakSpace", "\xc2\xa0", 2, U'\u00a0'},
        CharacterCase{"PrivateUse", "\xee\x80\x80", 3, U'\ue000'},
        CharacterCase{"SoftHyphenPrints", "\xc2\xad", 2, U'\u00ad'},
        CharacterCase{"Wide",
                      "\xe4\xb8\xad"
                      "x",
                      3, kWide},
        CharacterCase{"WideFullwidthLetter", "\xef\xbc\xa1", 3, kWide},
        CharacterCase{"WideEmoji", "\xf0\x9f\x98\x80", 4, kWide},
        CharacterCase{"WideHexagram", "\xe4\xb7\x80", 3, kWide},
        CharacterCase{"HalfwidthKatakana", "\xef\xbd\xb1", 3, U'\uff71'},
        CharacterCase{"Combining", "\xcc\x81", 2, kNoWidth},
        CharacterCase{"ZeroWidthJoiner", "\xe2\x80\x8d", 3, kNoWidth},
        CharacterCase{"VariationSelector", "\xef\xb8\x8f", 3, kNoWidth},
        CharacterCase{"HangulVowelJoining", "\xe1\x85\xa1", 3, kNoWidth},
        CharacterCase{"FirstC1Control", "\xc2\x80", 2, kNotShown},
        CharacterCase{"LastC1Control", "\xc2\x9f", 2, kNotShown},
        CharacterCase{"LineSeparator", "\xe2\x80\xa8", 3, kNotShown},
        CharacterCase{"Unassigned", "\xcd\xb8", 2, kNotShown},
        CharacterCase{"Noncharacter", "\xef\xbf\xbf", 3, kNotShown},
        CharacterCase{"LastCodePoint", "\xf4\x8f\xbf\xbf", 4, kNotShown},
        // Every byte not part of a well-formed sequence is one cell by itself.
        CharacterCase{"LoneContinuation", "\x80\x80", 1, kNotShown},
        CharacterCase{"Latin1Byte", "\xe9t\xe9", 1, kNotShown},
        CharacterCase{"ByteFF", "\xff", 1, kNotShown},
        CharacterCase{"TruncatedAtTheEnd", "\xe2\x82", 1, kNotShown},
        CharacterCase{"TruncatedBeforeAscii",
                      "\xf0\x9f\x98"
                      "A",
                      1, kNotShown},
        CharacterCase{"OverlongTwoBytes", "\xc0\xaf", 1, kNotShown},
        CharacterCase{"OverlongC1", "\xc1\xbf", 1, kNotShown},
        CharacterCase{"OverlongThreeBytes", "\xe0\x80\xaf", 1, kNotShown},
        CharacterCase{"OverlongFourBytes", "\xf0\x8f\xbf\xbf", 1, kNotShown},
        CharacterCase{"Surrogate", "\xed\xa0\x80", 1, kNotShown},
        CharacterCase{"JustBelowTheSurrogates", "\xed\x9f\xbf", 3, kNotShown},
        CharacterCase{"AboveTheLastCodePoint", "\xf4\x90\x80\x80", 1, kNotShown},
        CharacterCase{"LeadByteF5", "\xf5\x80\x80\x80", 1, kNotShown}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace varnok
