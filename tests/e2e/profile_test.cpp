// --profile as a script runs it: one picture of a file whether it is named or
// comes through a pipe, in every framing and column unit, as the README's
// rule draws it; a failure as the copy words it, with status 1 and no
// picture; a picture that cannot be written is no success.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/command_run.hpp"
#include "support/program.hpp"
#include "support/reference_profile.hpp"
#include "support/temporary_folder.hpp"
#include "support/text_files.hpp"
#include "support/utf8_text.hpp"

namespace {

using varnok::testing::Exit;
using varnok::testing::Program;
using varnok::testing::ReferenceColumns;
using varnok::testing::ReferenceFraming;
using varnok::testing::Stream;
using Words = std::vector<std::string>;

// What one finished run leaves to check. Both helpers below fill it only after the program has
// ended, so the three parts belong to the same run.
struct Profile {
  Exit status;
  std::string errors;
  std::string picture;  // standard output
};

class ProfileTest : public ::testing::Test {
 protected:
  // For runs that take their input by name: standard input is passed on as it is. The last
  // argument lets a test put a closed or full standard output in place of the pipe that is
  // otherwise read back.
  Profile run(const Words& words, Stream input = Stream::inherited(),
              Stream output = Stream::pipe()) {
    Program program({.arguments = words,
                     .folder = dir_,
                     .input = std::move(input),
                     .output = std::move(output),
                     .errors = Stream::file("errors")});
    // The wait comes first, so that the errors file holds all the program wrote. Each run in a
    // test uses that same file name, so it is read here, before another run starts.
    const Exit status = program.wait();
    return Profile{status, varnok::testing::slurp(dir_ / "errors"), program.output()};
  }
  // With `bytes` written into standard input through a pipe, a little at a
  // time.
  Profile runPiped(const Words& words, const std::string& bytes) {
    Program program({.arguments = words,
                     .folder = dir_,
                     .input = Stream::pipe(),
                     .output = Stream::pipe(),
                     .errors = Stream::file("errors")});
    // The last piece may be shorter, as substr stops at the end of the string: 120000 bytes go as
    // 50000, 50000 and 20000.
    for (std::size_t at = 0; at < bytes.size(); at += 50000) program.type(bytes.substr(at, 50000));
    // The program learns that its input is over only from this close, so it has to come before the
    // wait.
    program.closeInput();
    const Exit status = program.wait();
    return Profile{status, varnok::testing::slurp(dir_ / "errors"), program.output()};
  }

  // Has to stay above dir_, which refers to the path held in here: members are initialised in the
  // order they are declared.
  varnok::testing::TemporaryFolder folder_{"profile"};
  const std::filesystem::path& dir_ = folder_.path();
};

// Records of fields a few columns wide, some ASCII and some not, some short;
// with CR LF line ends (or LF ones), more than one buffer of the reader.
std::string fieldRecords(std::mt19937& random, const std::string& lineEnd) {
  // A whole record is 32 bytes but 31 characters, since the u with two dots takes two bytes. The
  // columns after it therefore shift by one between byte and character units.
  const std::vector<std::string> fields = {"A1234", " ",    "2026-01-03", " ", "M\xc3\xbcller",
                                           "  ",    "0042", ":",          "x"};
  std::string input;
  while (input.size() < 700000) {
    std::string record;
    for (const std::string& field : fields) {
      std::string value = field;
      // Digits vary and x becomes a letter or a 9, so the last column mixes both kinds; the
      // blanks, hyphens, colon and name stay the same in each whole record.
      for (char& c : value) {
        if (c >= '0' && c <= '9') c = static_cast<char>('0' + random() % 10);
        if (c == 'x') c = "xyz9"[random() % 4];
      }
      record += value;
    }
    // About one record in eight is cut to 0 to 31 bytes, so empty ones occur. The cut counts
    // bytes: at 19 it keeps the first byte of the two-byte letter and drops the second, which
    // gives the character cases malformed UTF-8 too.
    record.resize(random() % 8 == 0 ? random() % record.size() : record.size());
    input += record + lineEnd;
  }
  return input;
}

// The map as the report draws it, in bands of 80 under their rulers: here
// without them, a band a line.
bool showsTheMarks(const std::string& picture, const std::string& marks) {
  // Marks for 100 columns are looked for as a line of 80 and a line of 20. The line feeds on both
  // sides make a band match only as a whole line; empty marks match at once.
  for (std::size_t from = 0; from < marks.size(); from += 80) {
    if (picture.find("\n" + marks.substr(from, 80) + "\n") == std::string::npos) return false;
  }
  return true;
}

TEST_F(ProfileTest, AFileAndAPipeGiveThePictureTheReadmeDraws) {
  // A fixed seed repeats the same inputs in every run of the test, while the cases, drawing on one
  // generator in turn, each get different records.
  std::mt19937 random(20260103);
  // The fourth case gives CR LF ends to --lf. The last has no line ends at all, and since 37 is
  // not the 32 of a whole record, the fields start in other columns from one record to the next.
  const struct {
    Words options;
    ReferenceFraming framing;
    std::size_t recordLength;
    ReferenceColumns unit;
    std::string lineEnd;
  } cases[] = {
      {{}, ReferenceFraming::crOrCrLf, 0, ReferenceColumns::bytes, "\r\n"},
      {{"--utf8"}, ReferenceFraming::crOrCrLf, 0, ReferenceColumns::characters, "\r\n"},
      {{"--lf"}, ReferenceFraming::lf, 0, ReferenceColumns::bytes, "\n"},
      {{"--lf", "--utf8"}, ReferenceFraming::lf, 0, ReferenceColumns::characters, "\r\n"},
      {{"--record-length", "37"}, ReferenceFraming::fixedLength, 37, ReferenceColumns::bytes, ""},
  };
  for (const auto& c : cases) {
    const std::string words = ::testing::PrintToString(c.options);
    const std::string input = fieldRecords(random, c.lineEnd);
    varnok::testing::spit(dir_ / "in.txt", input);
    Words named = {"--profile"};
    named.insert(named.end(), c.options.begin(), c.options.end());
    Words piped = named;
    named.push_back("in.txt");
    piped.push_back("-");
    const Profile fromFile = run(named);
    const Profile fromPipe = runPiped(piped, input);
    ASSERT_EQ(fromFile.status, 0) << words << fromFile.errors;
    EXPECT_EQ(fromFile.errors, "") << words;
    EXPECT_EQ(fromPipe.status, 0) << words << fromPipe.errors;
    EXPECT_EQ(fromPipe.picture, fromFile.picture) << words;
    const varnok::testing::ReferenceProfile want =
        varnok::testing::referenceProfile(input, c.framing, c.unit, c.recordLength);
    // With no line feed in the picture, npos + 1 wraps to 0 and the comparison fails on an empty
    // string instead of throwing.
    EXPECT_EQ(fromFile.picture.substr(0, fromFile.picture.find('\n') + 1),
              "records      " + std::to_string(want.records) + "\n")
        << words;
    EXPECT_TRUE(showsTheMarks(fromFile.picture, want.marks))
        << words << "\n"
        << fromFile.picture << "\nwanted marks: " << want.marks;
  }
}

TEST_F(ProfileTest, AShortFileInCharacters) {
  // Two records of 7 characters: the first is 8 bytes long, and the LF after Anna counts as a
  // column of the second. Column 4 pairs an accented letter with a plain one and column 5 a blank
  // with that LF, hence the two dots in AAA..99.
  varnok::testing::spit(dir_ / "names.txt", "Jos\xc3\xa9 12\r\nAnna\n77\r\n");
  const Profile profile = run({"--profile", "--utf8", "names.txt"});
  EXPECT_EQ(profile.status, 0) << profile.errors;
  EXPECT_EQ(profile.picture,
            "records      2\n"
            "shortest     7 characters\n"
            "longest      7 characters\n"
            "most common  7 characters: 2 records (100.0%)\n"
            "line ends    CR LF: 2 records\n"
            "LF as data   1 (lines that end with LF alone are one record; try --lf)\n"
            "\n"
            "9 digits  A letters  X both  (blank) blanks  = one other byte  . mixed\n"
            "\n"
            "1234567\n"
            "AAA..99\n"
            "\n"
            "constant columns: none\n");
}

TEST_F(ProfileTest, FailsAsTheCopyDoesWithNoPicture) {
  // No CR LF occurs in lines.txt, so its two lines are one record and the hint about --lf applies.
  // In long.txt the second record is one byte over the limit, after a good one that must not lead
  // to a partial picture.
  varnok::testing::spit(dir_ / "lines.txt", std::string(40000, 'x') + "\n" + "y\n");
  varnok::testing::spit(dir_ / "long.txt", "ab\r\n" + std::string(32768, 'x') + "\r\n");
  std::filesystem::create_directory(dir_ / "folder");
  const struct {
    Words words;
    const char* lines;
  } cases[] = {
      {{"--profile", "missing.txt"}, "varnok: missing.txt: file not found (error 53)\n"},
      {{"--profile", "folder"}, "varnok: folder: is a folder (error 75)\n"},
      {{"--profile", "long.txt"}, "varnok: long.txt: a record longer than 32767 bytes (error 5)\n"},
      {{"--profile", "lines.txt"},
       "varnok: lines.txt: a record longer than 32767 bytes (error 5)\n"
       "varnok: lines that end with LF alone make one record; try --lf\n"},
  };
  for (const auto& c : cases) {
    const Profile profile = run(c.words);
    const std::string words = ::testing::PrintToString(c.words);
    EXPECT_EQ(profile.status, 1) << words;
    EXPECT_EQ(profile.errors, c.lines) << words;
    EXPECT_EQ(profile.picture, "") << words;
  }
  // The first line alone has 40000 bytes, so --lf fails as well, but now without the hint to try
  // it.
  const Profile lf = run({"--profile", "--lf", "lines.txt"});
  EXPECT_EQ(lf.status, 1);
  EXPECT_EQ(lf.errors, "varnok: lines.txt: a record longer than 32767 bytes (error 5)\n");
}

TEST_F(ProfileTest, TheUsageNamesIt) {
  const Profile help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(
      help.picture.find("       varnok --profile [--lf | --record-length N] [--utf8] INPUT\n"),
      std::string::npos)
      << help.picture;
  // The line feed in front ties the option to the start of a line of its own.
  EXPECT_NE(help.picture.find("\n  --profile    write no file: read INPUT once"),
            std::string::npos);
}

TEST_F(ProfileTest, APictureThatCannotBeWrittenIsNoSuccess) {
  varnok::testing::spit(dir_ / "in.txt", "ab\r\n");
  const Profile closed = run({"--profile", "in.txt"}, Stream::inherited(), Stream::closed());
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.errors, "varnok: the profile could not be written: standard output is closed\n");
  // On Linux each write to /dev/full fails for want of space, which tests an output that opens
  // well and fails only when written.
  const Profile full = run({"--profile", "in.txt"}, Stream::inherited(), Stream::file("/dev/full"));
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.errors, "varnok: the profile could not be written: No space left on device\n");
}

}  // namespace
