// The report --profile writes, from pictures written out here: each line as
// the README shows it, the ruler over a map of any width, the shares, the
// line ends of each framing and the constant runs with what they hold.
#include "processing/profile_report.hpp"

#include <gtest/gtest.h>

#include <string>

namespace varnok {
namespace {

using S = std::string;

ProfilePicture fourRecords() {
  ProfilePicture picture;
  picture.records = 4;
  picture.shortest = 45;
  picture.longest = 45;
  picture.commonest = {{45, 4}};
  picture.marks = "A9999 9999=99=99 AAAAAA..XAA..        9999 AA";
  picture.constants = {{1, 4, "A100", 4}, {6, 6, " ", 4}, {31, 38, "        ", 4}};
  picture.lineEnds.carriageReturnLineFeed = 4;
  return picture;
}

TEST(ProfileReport, ShowsEachPartAsTheReadmeDoes) {
  EXPECT_EQ(profileReport(fourRecords()),
            "records      4\n"
            "shortest     45 bytes\n"
            "longest      45 bytes\n"
            "most common  45 bytes: 4 records (100.0%)\n"
            "line ends    CR LF: 4 records\n"
            "\n"
            "9 digits  A letters  X both  (blank) blanks  = one other byte  . mixed\n"
            "         1         2         3         4\n"
            "123456789012345678901234567890123456789012345\n"
            "A9999 9999=99=99 AAAAAA..XAA..        9999 AA\n"
            "\n"
            "constant columns:\n"
            "  columns 1-4: \"A100\"\n"
            "  columns 6-6: blank\n"
            "  columns 31-38: blanks\n");
}

// Bands of 80 columns, each under its ruler: the tens of a tenth column end
// at it, as "10" over columns 99 and 100.
TEST(ProfileReport, AWideMapGoesInBandsOfEightyUnderTheirRulers) {
  ProfilePicture picture = fourRecords();
  picture.longest = 300;
  picture.marks = S(80, '9') + S(80, 'A') + S(80, '.') + S(15, '=');
  picture.constants.clear();
  const S report = profileReport(picture);
  const S units =
      "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
  const S map =
      "         1         2         3         4         5         6         7         8\n" + units +
      "\n" + S(80, '9') + "\n\n" +
      "         9        10        11        12        13        14        15        16\n" + units +
      "\n" + S(80, 'A') + "\n\n" +
      "        17        18        19        20        21        22        23        24\n" + units +
      "\n" + S(80, '.') + "\n\n" + "        25\n" + "123456789012345\n" + S(15, '=') + "\n";
  EXPECT_NE(report.find(". mixed\n" + map + "\nconstant columns: none\n"), S::npos) << report;
}

// Tenths of a percent, rounded down: 100.0% for all only, <0.1% below a
// tenth; the shorter first among lengths of as many records.
TEST(ProfileReport, SharesAreTenthsRoundedDown) {
  ProfilePicture picture = fourRecords();
  picture.records = 30001;
  picture.shortest = 0;
  picture.longest = 200;
  picture.commonest = {{0, 10000}, {1, 10000}, {200, 9999}, {7, 1}, {8, 1}};
  const S report = profileReport(picture);
  EXPECT_NE(report.find("shortest     0 bytes\n"
                        "longest      200 bytes\n"
                        "most common  0 bytes: 10000 records (33.3%)\n"
                        "             1 byte: 10000 records (33.3%)\n"
                        "             200 bytes: 9999 records (33.3%)\n"
                        "             7 bytes: 1 record (<0.1%)\n"
                        "             8 bytes: 1 record (<0.1%)\n"),
            S::npos)
      << report;
  picture.records = 3;
  picture.commonest = {{5, 2}, {6, 1}};
  EXPECT_NE(profileReport(picture).find("(66.6%)\n             6 bytes: 1 record (33.3%)\n"),
            S::npos);
}

TEST(ProfileReport, LineEndsOfEachFraming) {
  ProfilePicture picture = fourRecords();
  picture.lineEnds = {2, 1, 0, 1, 7};
  EXPECT_NE(profileReport(picture).find(
                "line ends    CR LF: 2 records\n"
                "             CR alone: 1 record\n"
                "             none: the last record\n"
                "LF as data   7 (lines that end with LF alone are one record; try --lf)\n\n"),
            S::npos);
  picture.rules.framing.lineEnds = LineEnds::lf;
  picture.lineEnds = {3, 0, 1, 0, 0};
  EXPECT_NE(profileReport(picture).find("line ends    LF: 1 record\n"
                                        "             CR LF: 3 records\n\n"),
            S::npos);
  picture.rules.framing.recordLength = 80;
  EXPECT_NE(profileReport(picture).find("line ends    none: records of 80 bytes\n\n"), S::npos);
}

// In the quotes: a quote and a backslash after a backslash, the bytes that
// do not print as \xHH; with --utf8 a character of more bytes as itself, but
// a C1 control.
TEST(ProfileReport, ConstantRunsShowWhatTheyHold) {
  ProfilePicture picture = fourRecords();
  picture.constants = {{1, 6, "a\"\\\t\xc3\xa9", 4}, {7, 7, " ", 3}, {8, 9, "\xc2\x85z", 2}};
  const S bytes = profileReport(picture);
  EXPECT_NE(bytes.find("constant columns:\n"
                       "  columns 1-6: \"a\\\"\\\\\\x09\\xC3\\xA9\"\n"
                       "  columns 7-7: blank (3 of 4 records reach column 7)\n"
                       "  columns 8-9: \"\\xC2\\x85z\" (2 of 4 records reach column 9)\n"),
            S::npos)
      << bytes;
  picture.rules.columnUnit = ColumnUnit::character;
  picture.constants = {{1, 5, "a\"\\\t\xc3\xa9", 4}, {8, 9, "\xc2\x85z", 4}};
  const S characters = profileReport(picture);
  EXPECT_NE(characters.find("  columns 1-5: \"a\\\"\\\\\\x09\xc3\xa9\"\n"
                            "  columns 8-9: \"\\xC2\\x85z\"\n"),
            S::npos)
      << characters;
  EXPECT_NE(characters.find("shortest     45 characters\n"), S::npos);
}

TEST(ProfileReport, NoRecordsAndNoColumns) {
  EXPECT_EQ(profileReport(ProfilePicture{}), "records      0\n");
  ProfilePicture picture;
  picture.records = 2;
  picture.commonest = {{0, 2}};
  picture.lineEnds.carriageReturn = 2;
  EXPECT_EQ(profileReport(picture),
            "records      2\n"
            "shortest     0 bytes\n"
            "longest      0 bytes\n"
            "most common  0 bytes: 2 records (100.0%)\n"
            "line ends    CR alone: 2 records\n"
            "\n"
            "no columns: every record is empty\n");
}

}  // namespace
}  // namespace varnok
