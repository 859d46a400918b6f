// The profile's picture of an input against the README's words for it
// (support/reference_profile.hpp): for a table of small inputs, whose marks
// and constant columns are written out here too, and for random inputs of
// fields, in every framing and column unit, by every build of the walk this
// machine runs, with the input coming in stretches of many sizes.
#include "processing/column_profile.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.hpp"
#include "files/record_splitter.hpp"
#include "processing/profile_loop.hpp"
#include "support/reference_profile.hpp"
#include "support/utf8_text.hpp"

namespace varnok {
namespace {

using S = std::string;
using testing::ReferenceColumns;
using testing::ReferenceFraming;
using testing::ReferenceProfile;

// The input in stretches of `step` bytes, each in a buffer of exactly its
// size: a read past a stretch is a fault the sanitizer sees.
class ExactStretches : public ByteSource {
 public:
  ExactStretches(std::string_view bytes, std::size_t step) : bytes_(bytes), step_(step) {}
  std::string_view next() override {
    const std::size_t size = std::min(step_, bytes_.size() - at_);
    stretch_ = std::make_unique<char[]>(size);
    bytes_.copy(stretch_.get(), size, at_);
    at_ += size;
    return std::string_view(stretch_.get(), size);
  }

 private:
  std::string_view bytes_;
  std::size_t step_;
  std::size_t at_ = 0;
  std::unique_ptr<char[]> stretch_;
};

// The splitter as the profile's loop reads a file.
class SplitInput {
 public:
  SplitInput(ByteSource& source, LineEnds ends) : splitter_(source, ends) {}
  bool atEnd() { return splitter_.atEnd(); }
  std::string_view readRecord() { return splitter_.readRecord(); }
  LineEndRead lastLineEnd() const { return splitter_.lastLineEnd(); }
  std::string_view unreadInput() const { return splitter_.unread(); }
  void skipInput(std::size_t count) { splitter_.skip(count); }

 private:
  RecordSplitter splitter_;
};

// The builds of the walk this processor runs (`best` among them); one it
// cannot run is named once, not compared.
const std::vector<ProfileInstructions>& buildsHere() {
  static const std::vector<ProfileInstructions> builds = [] {
    std::vector<ProfileInstructions> here;
    const std::pair<ProfileInstructions, const char*> all[] = {
        {ProfileInstructions::bytewise, "byte at a time"},
        {ProfileInstructions::sse2, "SSE2"},
        {ProfileInstructions::avx2, "AVX2"},
        {ProfileInstructions::avx512, "AVX-512"}};
    for (const auto& [build, name] : all) {
      if (canRun(build)) {
        here.push_back(build);
      } else {
        std::printf("Note: this machine does not run the %s walk; it is not compared.\n", name);
      }
    }
    return here;
  }();
  return builds;
}

struct Framed {
  ReferenceFraming framing = ReferenceFraming::crOrCrLf;
  std::size_t recordLength = 0;  // for fixedLength
  ReferenceColumns unit = ReferenceColumns::bytes;
};

CopyRules rulesOf(const Framed& framed) {
  CopyRules rules;
  rules.framing.lineEnds =
      framed.framing == ReferenceFraming::lf ? LineEnds::lf : LineEnds::crOrCrLf;
  rules.framing.recordLength = static_cast<int>(framed.recordLength);
  rules.columnUnit =
      framed.unit == ReferenceColumns::characters ? ColumnUnit::character : ColumnUnit::byte;
  return rules;
}

ProfilePicture programPicture(std::string_view data, const Framed& framed,
                              ProfileInstructions build, std::size_t step) {
  const CopyRules rules = rulesOf(framed);
  ExactStretches source(data, step);
  SplitInput input(source, rules.framing.filesLineEnds());
  ColumnProfile profile(rules);
  profileRecords(input, profile, rules.framing, build);
  return profile.picture();
}

// The program's picture holds what the reference says, field by field.
void expectAsTheReference(const ProfilePicture& got, const ReferenceProfile& want,
                          const std::string& where) {
  SCOPED_TRACE(where);
  EXPECT_EQ(got.records, want.records);
  EXPECT_EQ(got.shortest, want.shortest);
  EXPECT_EQ(got.longest, want.longest);
  std::vector<std::pair<std::size_t, std::uint64_t>> commonest;
  for (const ProfilePicture::Length& length : got.commonest) {
    commonest.emplace_back(length.columns, length.records);
  }
  EXPECT_EQ(commonest, want.commonest);
  EXPECT_EQ(got.marks, want.marks);
  ASSERT_EQ(got.constants.size(), want.constants.size());
  for (std::size_t i = 0; i < want.constants.size(); ++i) {
    EXPECT_EQ(got.constants[i].first, want.constants[i].first) << "run " << i;
    EXPECT_EQ(got.constants[i].last, want.constants[i].last) << "run " << i;
    EXPECT_EQ(got.constants[i].bytes, want.constants[i].bytes) << "run " << i;
    EXPECT_EQ(got.constants[i].records, want.constants[i].records) << "run " << i;
  }
  EXPECT_EQ(got.lineEnds.carriageReturnLineFeed, want.crLf);
  EXPECT_EQ(got.lineEnds.carriageReturn, want.crAlone);
  EXPECT_EQ(got.lineEnds.lineFeed, want.lfAlone);
  EXPECT_EQ(got.lineEnds.none, want.none);
  EXPECT_EQ(got.lineEnds.lineFeedsInData, want.lineFeedsAsData);
}

// Every build, the input in stretches of each of `steps` bytes.
void expectEveryWayAsTheReference(std::string_view data, const Framed& framed,
                                  const std::vector<std::size_t>& steps) {
  const ReferenceProfile want =
      testing::referenceProfile(data, framed.framing, framed.unit, framed.recordLength);
  for (const ProfileInstructions build : buildsHere()) {
    for (const std::size_t step : steps) {
      expectAsTheReference(programPicture(data, framed, build, step), want,
                           "build " + std::to_string(static_cast<int>(build)) + ", stretches of " +
                               std::to_string(step));
    }
  }
}

struct ProfileCase {
  const char* name = "";
  S input;
  Framed framed;
  std::string marks;
  // (first, last, bytes, records reaching last) of each constant run
  std::vector<ReferenceProfile::Constant> constants;
  friend void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }
};

class ColumnProfileTest : public ::testing::TestWithParam<ProfileCase> {};

// The marks and the constant runs as written here, which the reference gives
// too, and the program's in every build and every split of the input.
TEST_P(ColumnProfileTest, MarksAndConstantColumnsAreTheReadmes) {
  const ProfileCase& c = GetParam();
  const ReferenceProfile reference =
      testing::referenceProfile(c.input, c.framed.framing, c.framed.unit, c.framed.recordLength);
  EXPECT_EQ(reference.marks, c.marks);
  ASSERT_EQ(reference.constants.size(), c.constants.size());
  for (std::size_t i = 0; i < c.constants.size(); ++i) {
    EXPECT_EQ(reference.constants[i].first, c.constants[i].first);
    EXPECT_EQ(reference.constants[i].last, c.constants[i].last);
    EXPECT_EQ(reference.constants[i].bytes, c.constants[i].bytes);
    EXPECT_EQ(reference.constants[i].records, c.constants[i].records);
  }
  std::vector<std::size_t> steps;
  for (std::size_t step = 1; step <= c.input.size() + 1; ++step) steps.push_back(step);
  expectEveryWayAsTheReference(c.input, c.framed, steps);
}

const Framed kLf{ReferenceFraming::lf};
const Framed kUtf8{ReferenceFraming::crOrCrLf, 0, ReferenceColumns::characters};
Framed fixed(std::size_t length, ReferenceColumns unit = ReferenceColumns::bytes) {
  return Framed{ReferenceFraming::fixedLength, length, unit};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnProfileTest,
    ::testing::Values(
        ProfileCase{"EachMark",
                    "AB12 -x1\r\nCD34 -y2\r\nEF56 -zq\r\n",
                    {},
                    "AA99 =AX",
                    {{5, 5, " ", 3}, {6, 6, "-", 3}}},
        ProfileCase{"LettersAndDigitsInOneColumn", "a1\r\n1a\r\n", {}, "XX", {}},
        ProfileCase{
            "OneLetterAndOneDigitAreConstantsToo", "Z9\r\nZ9\r\n", {}, "A9", {{1, 2, "Z9", 2}}},
        ProfileCase{"BlankBesideOtherIsAMix", " x\r\n-x\r\n", {}, ".A", {{2, 2, "x", 2}}},
        ProfileCase{"OtherBytesThatDiffer", "-\r\n:\r\n", {}, ".", {}},
        ProfileCase{
            "TabsAndControlBytesAreOther", "\t\x7f\r\n\t\x01\r\n", {}, "=.", {{1, 1, "\t", 2}}},
        ProfileCase{"ShorterRecordsHaveNoSay",
                    "12345\r\n12\r\n",
                    {},
                    "99999",
                    {{1, 2, "12", 2}, {3, 5, "345", 1}}},
        ProfileCase{"BlanksMakeRunsOfTheirOwn",
                    "ab  cd\r\nab  cd\r\n",
                    {},
                    "AA  AA",
                    {{1, 2, "ab", 2}, {3, 4, "  ", 2}, {5, 6, "cd", 2}}},
        ProfileCase{"BytesPast127ByBytes",
                    "\xc3\xa9x\r\n\xc3\xa9y\r\n",
                    {},
                    "==A",
                    {{1, 2, "\xc3\xa9", 2}}},
        ProfileCase{"ACharacterOfManyBytesIsOneOtherColumn",
                    "\xc3\xa9x\r\n\xc3\xa9y\r\n",
                    kUtf8,
                    "=A",
                    {{1, 1, "\xc3\xa9", 2}}},
        ProfileCase{"AccentedLettersAreNoLetters",
                    "Jos\xc3\xa9 1\r\nAnna 2\r\n",
                    kUtf8,
                    "AAA. 9",
                    {{5, 5, " ", 2}}},
        ProfileCase{"ABrokenCharacterIsAColumnPerByte",
                    "\xc3x\r\n\xc3y\r\n",
                    kUtf8,
                    "=A",
                    {{1, 1, "\xc3", 2}}},
        ProfileCase{"EmptyRecordsHaveNoColumns", "\r\n\r\n", {}, "", {}},
        ProfileCase{"NoRecords", "", {}, "", {}},
        ProfileCase{
            "LineFeedAsDataIsAnOtherByte", "a\nb\r\nc\nd\r\n", {}, "A=A", {{2, 2, "\n", 2}}},
        ProfileCase{"NulsAreDropped", S("a\0b\r\nab\r\n", 9), {}, "AA", {{1, 2, "ab", 2}}},
        ProfileCase{"ByteTwentySixEndsTheData",
                    "ab\r\n\x1a"
                    "cd\r\n",
                    {},
                    "AA",
                    {{1, 2, "ab", 1}}},
        ProfileCase{"LfText", "ab\r\ncd\n1\r", kLf, "X.", {}},
        ProfileCase{"FixedLengthRecords", "abc12", fixed(3), "XXA", {{3, 3, "c", 1}}},
        ProfileCase{"FixedLengthRecordsHoldLineEndsAsData",
                    "a\r\na\r\n",
                    fixed(3),
                    "A==",
                    {{1, 3, "a\r\n", 2}}},
        ProfileCase{"FixedLengthCharacters",
                    "\xc3\xa9"
                    "a\xc3\xa9"
                    "b",
                    fixed(3, ReferenceColumns::characters),
                    "=A",
                    {{1, 1, "\xc3\xa9", 2}}},
        ProfileCase{"TheMapStopsAtColumn255",
                    S(300, 'x') + "\r\n" + S(300, 'x') + "\r\n",
                    {},
                    S(255, 'A'),
                    {{1, 255, S(255, 'x'), 2}}},
        ProfileCase{"ACharacterInColumn255IsTheMapsLast",
                    "\xc3\xa9" + S(253, 'x') + "\xe2\x82\xac\xc3\xa9y\r\n" + "\xc3\xa9" +
                        S(253, 'x') + "\xe2\x82\xac\xe2\x82\xacz\r\n",
                    kUtf8,
                    S(1, '=') + S(253, 'A') + "=",
                    {{1, 255, "\xc3\xa9" + S(253, 'x') + "\xe2\x82\xac", 2}}},
        ProfileCase{"OtherCharactersInColumn255Differ",
                    S(254, 'x') + "\xc3\xa9\r\n" + S(254, 'x') + "\xe2\x82\xac\r\n",
                    kUtf8,
                    S(254, 'A') + ".",
                    {{1, 254, S(254, 'x'), 2}}}));

// A column of random records holds one kind of thing: digits, letters, both,
// blanks, one byte, any printable byte, or with --utf8 characters of more
// bytes (one, or any) and bytes that are no part of one.
enum class Kind {
  digit,
  letter,
  both,
  blank,
  oneByte,
  anyByte,
  oneCharacter,
  anyCharacter,
  broken
};

S byteOfKind(std::mt19937& random, Kind kind, char one, const S& character) {
  const auto in = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const S letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  switch (kind) {
    case Kind::digit:
      return S(1, static_cast<char>('0' + in(0, 9)));
    case Kind::letter:
      return S(1, letters[static_cast<std::size_t>(in(0, 51))]);
    case Kind::both:
      return in(0, 1) == 0 ? S(1, static_cast<char>('0' + in(0, 9)))
                           : S(1, letters[static_cast<std::size_t>(in(0, 51))]);
    case Kind::blank:
      return " ";
    case Kind::oneByte:
      return S(1, one);
    case Kind::anyByte:
      return S(1, static_cast<char>(in(32, 126)));
    case Kind::oneCharacter:
      return character;
    case Kind::anyCharacter:
      return in(0, 2) == 0 ? S(1, letters[static_cast<std::size_t>(in(0, 51))])
                           : testing::utf8Of(static_cast<std::uint32_t>(in(0xA0, 0x2FFF)));
    case Kind::broken:
      return S(1, static_cast<char>(in(0, 1) == 0 ? 0xC3 : 0x80 + in(0, 63)));
  }
  return "?";
}

// Records of fields as `framed` frames them, about `size` bytes: a layout of
// up to 300 columns, most records as wide as it and some shorter or longer,
// and now and then what the reader takes one by one (a 0, an LF as data, a
// CR alone, a record across the input's stretches, a 26, a last record
// without its line end).
S randomFields(std::mt19937& random, const Framed& framed, std::size_t size) {
  const auto in = [&](std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random);
  };
  const bool characters = framed.unit == ReferenceColumns::characters;
  const std::size_t width =
      framed.framing == ReferenceFraming::fixedLength ? framed.recordLength : in(1, 300);
  std::vector<Kind> layout;
  std::vector<char> ones;
  std::vector<S> characterOf;
  const char oneBytes[] = "-:/.,;#=\t\x01\x7f";
  for (std::size_t column = 0; column < width + 50; ++column) {
    // Fields of a few columns of a kind, as fixed-width records have them.
    if (column == 0 || in(0, 5) == 0) {
      layout.push_back(static_cast<Kind>(in(0, characters ? 8 : 5)));
    } else {
      layout.push_back(layout.back());
    }
    ones.push_back(oneBytes[in(0, sizeof oneBytes - 2)]);
    characterOf.push_back(in(0, 1) == 0 ? "\xc3\xa9" : "\xe2\x82\xac");
  }
  const auto record = [&](std::size_t columns) {
    S bytes;
    for (std::size_t column = 0; column < columns; ++column) {
      bytes += byteOfKind(random, layout[column], ones[column], characterOf[column]);
    }
    return bytes;
  };
  S data;
  if (framed.framing == ReferenceFraming::fixedLength) {
    // Records of N bytes (with --utf8 their characters may be fewer, or be
    // cut across two records), and a shorter last one now and then.
    while (data.size() < size) data += record(width).substr(0, width);
    if (in(0, 1) == 0) data.resize(data.size() - in(0, width - 1));
    return data;
  }
  while (data.size() < size) {
    const std::size_t pick = in(0, 9);
    S bytes = record(pick < 7 ? width : pick < 9 ? in(0, width) : in(width, width + 50));
    const std::size_t odd = in(0, 99);
    if (framed.framing == ReferenceFraming::lf) {
      data += bytes + (odd < 20 ? "\r\n" : "\n");
      continue;
    }
    if (odd == 0) bytes.insert(in(0, bytes.size()), 1, '\0');
    if (odd == 1) bytes.insert(in(0, bytes.size()), 1, '\n');
    data += bytes + (odd < 10 ? "\r" : "\r\n");
  }
  if (in(0, 3) == 0) data += record(in(1, width));
  if (framed.framing == ReferenceFraming::crOrCrLf && in(0, 7) == 0)
    data +=
        "\x1a"
        "after\r\n";
  return data;
}

TEST(ColumnProfile, RandomFieldsAsTheReadmeSaysInEveryFramingAndUnit) {
  std::mt19937 random(20260103);
  for (const ReferenceColumns unit : {ReferenceColumns::bytes, ReferenceColumns::characters}) {
    for (int round = 0; round < 8; ++round) {
      const std::size_t length = std::uniform_int_distribution<std::size_t>(1, 300)(random);
      for (const Framed framed :
           {Framed{ReferenceFraming::crOrCrLf, 0, unit}, Framed{ReferenceFraming::lf, 0, unit},
            Framed{ReferenceFraming::fixedLength, length, unit}}) {
        const S data =
            randomFields(random, framed, 40000 + 10000 * static_cast<std::size_t>(round));
        SCOPED_TRACE("round " + std::to_string(round) + ", framing " +
                     std::to_string(static_cast<int>(framed.framing)) + ", unit " +
                     std::to_string(static_cast<int>(unit)));
        const std::size_t step = std::uniform_int_distribution<std::size_t>(1, 5000)(random);
        expectEveryWayAsTheReference(data, framed, {data.size() + 1, 4096 + 17, 997, step});
      }
    }
  }
}

// Fixed-length records hold any byte as data, past 127 too: columns of one
// byte, of any byte, of bytes past 127 alone, of digits, letters or blanks,
// with now and then a byte of another kind; many records, as a long input
// has them, of lengths about the groups of 32 and 64 columns, about 255 and
// past it by more than the columns read, and the last record cut short.
TEST(ColumnProfile, FixedLengthRecordsOfAnyBytesAsTheReadmeSays) {
  std::mt19937 random(20260104);
  const auto in = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (const int wanted :
       {1, 2, 31, 32, 33, 63, 64, 65, 80, 191, 200, 254, 255, 256, 300, 1100, 5000}) {
    const auto length = static_cast<std::size_t>(wanted);
    std::vector<int> kinds;
    std::vector<char> ones;
    for (std::size_t column = 0; column < length; ++column) {
      kinds.push_back(in(0, 5));
      ones.push_back(static_cast<char>(in(0, 255)));
    }
    S data;
    while (data.size() < 60000) {
      for (std::size_t column = 0; column < length; ++column) {
        const int kind = in(0, 400) == 0 ? in(0, 5) : kinds[column];
        switch (kind) {
          case 0:
            data += ones[column];
            break;
          case 1:
            data += static_cast<char>(in(0, 255));
            break;
          case 2:
            data += static_cast<char>(in(128, 255));
            break;
          case 3:
            data += static_cast<char>('0' + in(0, 9));
            break;
          case 4:
            data += static_cast<char>(in(0, 1) == 0 ? 'a' + in(0, 25) : 'A' + in(0, 25));
            break;
          default:
            data += ' ';
            break;
        }
      }
    }
    data.resize(data.size() - static_cast<std::size_t>(in(0, static_cast<int>(length) - 1)));
    SCOPED_TRACE("records of " + std::to_string(length) + " bytes");
    expectEveryWayAsTheReference(data, fixed(length), {data.size() + 1, 4096 + 17, 997});
  }
}

// 32767 bytes a record may hold, as the copy reads it: the one past it is
// failure 5, from the walk's buffer as from the reader's, after records the
// walk took.
TEST(ColumnProfile, ARecordPast32767BytesFailsWith5AsForTheCopy) {
  for (const Framed framed : {Framed{}, kLf}) {
    for (const S& lineEnd : {S("\r\n"), S(framed.framing == ReferenceFraming::lf ? "\n" : "\r")}) {
      const S longest = "ab" + lineEnd + S(kMaxRecordLength, 'x') + lineEnd + "cd" + lineEnd;
      const S tooLong = "ab" + lineEnd + S(kMaxRecordLength + 1, 'x') + lineEnd + "cd" + lineEnd;
      for (const ProfileInstructions build : buildsHere()) {
        for (const std::size_t step : {longest.size() + 1, std::size_t{4096 + 17}}) {
          const ProfilePicture picture = programPicture(longest, framed, build, step);
          EXPECT_EQ(picture.records, 3u);
          EXPECT_EQ(picture.longest, kMaxRecordLength);
          try {
            programPicture(tooLong, framed, build, step);
            ADD_FAILURE() << "no failure for a record of 32768 bytes";
          } catch (const Failure& failure) {
            EXPECT_EQ(failure.failureNumber, failures::kRecordTooLong);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace varnok
