// The copy without a dialogue, run as a script runs it: byte for byte the
// output of the dialogue on the same files, standard input and output both
// ways, a failure as one line and status 1, a signal as 128 + N.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/answers.hpp"
#include "support/headless_run.hpp"
#include "support/program.hpp"
#include "support/reference_rules.hpp"
#include "support/temporary_folder.hpp"
#include "support/text_files.hpp"

namespace {

namespace fs = std::filesystem;

using varnok::testing::answers;
using varnok::testing::Exit;
using varnok::testing::Program;
using varnok::testing::runHeadless;
using varnok::testing::slurp;
using varnok::testing::Stream;

using Words = std::vector<std::string>;

// What one finished run left behind.
struct Copy {
  Exit status;
  std::string errors;
  std::string output;  // what came through standard output, when it was a pipe
};

// Gives each test a temporary folder of its own and runs the program inside it, so file names in
// the arguments are relative to that folder.
class CommandCopyTest : public ::testing::Test {
 protected:
  // Runs the program with `arguments` in the folder, standard error into a file.
  // `through`: a command it runs under (setpriv ...).
  Copy run(const Words& arguments, Stream input = Stream::inherited(),
           Stream output = Stream::inherited(), const Words& through = {}) {
    Program program({.arguments = arguments,
                     .folder = dir_,
                     .input = std::move(input),
                     .output = std::move(output),
                     .errors = Stream::file("errors"),
                     .through = through});
    // The wait has to come before the reads below, because the errors file and the piped output
    // are complete only when the program has ended.
    const Exit status = program.wait();
    return Copy{status, slurp(dir_ / "errors"), program.output()};
  }

  // Has to be declared before dir_, which refers to the path inside it.
  varnok::testing::TemporaryFolder folder_{"command"};
  const fs::path& dir_ = folder_.path();
};

// Records of every kind the rules care for: CR LF, lone CR, LF inside, 0, long
// and short ones, and data after a 26.
std::string awkwardInput(std::mt19937& random) {
  std::string input;
  for (int i = 0; i < 3000; ++i) {
    // Lengths from 0 to 300 give records that end before, inside and after the column ranges the
    // test cuts.
    std::string record(std::uniform_int_distribution<std::size_t>(0, 300)(random), ' ');
    for (char& c : record)
      c = static_cast<char>(std::uniform_int_distribution<int>(1, 255)(random));
    // Takes random 13s and 26s out, so that a record ends only where a line end is added below and
    // the text ends only at the 26 put at its end. A random 10 may stay.
    for (char& c : record) {
      if (c == 13 || c == 26) c = 'x';
    }
    // The random bytes start at 1, so 0 bytes occur only here: in the middle of records 7, 57, 107
    // and so on.
    if (i % 50 == 7) record.insert(record.size() / 2, 1, '\0');
    // Records 0, 31, 62 and so on end in a CR without its LF.
    input += record + (i % 31 == 0 ? "\r" : "\r\n");
  }
  // 26 is the DOS end-of-file mark, and a whole record stands after it.
  return input + std::string("\x1a") + "ignored\r\n";
}

// Columns as far as the longest record: long records cut past the
// dialogue's 255 by the rule, those shorter than END kept whole.
TEST_F(CommandCopyTest, ColumnsGoAsFarAsTheLongestRecord) {
  std::mt19937 random(20270103);
  std::string input;
  for (int i = 0; i < 400; ++i) {
    std::string record(std::uniform_int_distribution<std::size_t>(0, 1500)(random), ' ');
    for (char& c : record)
      c = static_cast<char>(std::uniform_int_distribution<int>(32, 126)(random));
    input += record + "\r\n";
  }
  input += std::string(32767, 'L') + "\r\n";
  std::ofstream(dir_ / "in.txt", std::ios::binary) << input;
  for (const auto& [begin, end] : {std::pair{260, 280}, {1, 300}, {700, 1400}, {32767, 32767}}) {
    const Copy copy = run({"in.txt", "out.txt", std::to_string(begin), std::to_string(end)});
    ASSERT_EQ(copy.status, 0) << copy.errors;
    EXPECT_TRUE(slurp(dir_ / "out.txt") == varnok::testing::referenceOutput(input, begin, end))
        << "columns " << begin << " to " << end;
  }
  const Copy past = run({"in.txt", "out.txt", "32768", "32768"});
  EXPECT_EQ(past.status, 2);
}

// The dialogue's own output is the reference. For each column range the same input then goes
// through five ways: file to file, standard input to file, standard input to standard output in a
// file, file to a pipe, and standard input to a pipe. The seed is fixed, so a failure comes back
// on the next run.
TEST_F(CommandCopyTest, WritesWhatTheDialogueWrites) {
  std::mt19937 random(2026);
  std::ofstream(dir_ / "in.txt", std::ios::binary) << awkwardInput(random);
  // The first pair spells out the type that the others in the list take on.
  for (const auto& [begin, end] : {std::pair{1, 1}, {10, 20}, {3, 255}, {200, 210}}) {
    const std::string columns = std::to_string(begin) + " " + std::to_string(end);
    const auto dialogue =
        runHeadless(dir_, answers({.output = "dialogue.txt", .begin = begin, .end = end}));
    // Without a good reference the comparisons below would mean nothing, so a failed dialogue ends
    // the test.
    ASSERT_EQ(dialogue.status, 0) << dialogue.screen;
    const std::string first = std::to_string(begin), last = std::to_string(end);
    const Stream in = Stream::file("in.txt");
    ASSERT_EQ(run({"in.txt", "named.txt", first, last}).status, 0);
    ASSERT_EQ(run({"-", "piped.txt", first, last}, in).status, 0);
    ASSERT_EQ(run({"-", "-", first, last}, in, Stream::file("filtered.txt")).status, 0);
    // Standard output is a pipe here, so the result comes back in Copy::output and not in a file.
    const Copy through = run({"in.txt", "-", first, last}, Stream::inherited(), Stream::pipe());
    ASSERT_EQ(through.status, 0);
    const Copy both = run({"-", "-", first, last}, in, Stream::pipe());
    ASSERT_EQ(both.status, 0);
    const std::string expected = slurp(dir_ / "dialogue.txt");
    for (const char* name : {"named.txt", "piped.txt", "filtered.txt"}) {
      // Compared inside EXPECT_TRUE because EXPECT_EQ would print both sides on a failure, some
      // hundreds of kilobytes of arbitrary bytes.
      EXPECT_TRUE(slurp(dir_ / name) == expected) << name << ", columns " << columns;
    }
    EXPECT_TRUE(through.output == expected) << "to a pipe, columns " << columns;
    EXPECT_TRUE(both.output == expected) << "a pipe from a file, columns " << columns;
  }
}

TEST_F(CommandCopyTest, SummaryGoesToStandardError) {
  std::ofstream(dir_ / "in.txt", std::ios::binary) << "abcdefghij\r\n12345\r\n";
  // Columns 3 to 5 are cut; 12345 just reaches column 5. Both records are written, so the counts
  // are 2, 2 and 0.
  const Copy copy = run({"--summary", "in.txt", "out.txt", "3", "5"}, Stream::inherited(),
                        Stream::file("screen"));
  EXPECT_EQ(copy.status, 0);
  EXPECT_EQ(copy.errors,
            " RECORDS IN       :  2\n RECORDS OUT      :  2\n RECORDS DROPPED  :  0\n");
  EXPECT_EQ(slurp(dir_ / "screen"), "");  // nothing on standard output
}

TEST_F(CommandCopyTest, FailuresAreOneLineAndStatus1) {
  std::ofstream(dir_ / "in.txt", std::ios::binary) << "abcdefghij\r\n12345\r\n";
  std::ofstream(dir_ / "long.txt", std::ios::binary) << std::string(40000, 'x') << "\r\n";
  fs::create_symlink("in.txt", dir_ / "link.txt");
  fs::create_directory(dir_ / "folder");
  const struct {
    Words words;
    Stream output;
    const char* line;
  } cases[] = {
      {{"missing.txt", "out.txt", "1", "2"},
       {},
       "varnok: missing.txt: file not found (error 53)\n"},
      {{"in.txt", "link.txt", "1", "2"}, {}, "varnok: link.txt: is the input file (error 55)\n"},
      {{"in.txt", "./in.txt", "1", "2"}, {}, "varnok: ./in.txt: is the input file (error 55)\n"},
      {{"in.txt", "-", "1", "2"},
       Stream::appendedTo("in.txt"),
       "varnok: standard output: is the input file (error 55)\n"},
      {{"in.txt", "/dev/full", "1", "2"},
       {},
       "varnok: /dev/full: disk full, or the file size limit reached (error 61)\n"},
      {{"a*b", "out.txt", "1", "2"}, {}, "varnok: 'a*b': file not found (error 53)\n"},
      {{"long.txt", "out.txt", "1", "2"},
       {},
       "varnok: long.txt: a record longer than 32767 bytes (error 5)\n"},
      {{"in.txt", "no/out.txt", "1", "2"}, {}, "varnok: no/out.txt: path not found (error 76)\n"},
      {{"folder", "out.txt", "1", "2"}, {}, "varnok: folder: is a folder (error 75)\n"},
  };
  for (const auto& c : cases) {
    const Copy copy = run(c.words, Stream::inherited(), c.output);
    const std::string words = ::testing::PrintToString(c.words);
    EXPECT_EQ(copy.status, 1) << words;
    EXPECT_EQ(copy.errors, c.line) << words;
    EXPECT_EQ(slurp(dir_ / "in.txt"), "abcdefghij\r\n12345\r\n") << words;
  }
}

// Where the system says permission denied (a file the user may not read, or
// may not write), the words say so; a folder is said to be one. The number is 75
// for all of them.
TEST_F(CommandCopyTest, APermissionDeniedIsSaidSo) {
  const Words asNobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  const std::string reachable = "setpriv --reuid=65534 --regid=65534 --clear-groups test -x '" +
                                varnok::testing::varnokBinary() + "'";
  if (::geteuid() != 0 || std::system(reachable.c_str()) != 0) {
    GTEST_SKIP() << "needs root and setpriv, and a build the user nobody may run, to run the "
                    "program as a user the permissions hold for";
  }
  fs::permissions(dir_, fs::perms::all);
  std::ofstream(dir_ / "in.txt", std::ios::binary) << "abcdefghij\r\n";
  fs::permissions(dir_ / "in.txt", fs::perms::owner_read | fs::perms::others_read);
  std::ofstream(dir_ / "secret.txt", std::ios::binary) << "abcdefghij\r\n";
  fs::permissions(dir_ / "secret.txt", fs::perms::none);
  std::ofstream(dir_ / "kept.txt", std::ios::binary) << "theirs\r\n";
  fs::permissions(dir_ / "kept.txt", fs::perms::owner_read | fs::perms::others_read);
  fs::create_directory(dir_ / "sub");
  const struct {
    Words words;
    const char* line;
  } cases[] = {
      {{"secret.txt", "out.txt", "1", "2"}, "varnok: secret.txt: permission denied (error 75)\n"},
      {{"in.txt", "kept.txt", "1", "2"}, "varnok: kept.txt: permission denied (error 75)\n"},
      {{"in.txt", "sub", "1", "2"}, "varnok: sub: is a folder (error 75)\n"},
  };
  for (const auto& c : cases) {
    const Copy copy = run(c.words, Stream::inherited(), Stream::inherited(), asNobody);
    const std::string words = ::testing::PrintToString(c.words);
    EXPECT_EQ(copy.status, 1) << words;
    EXPECT_EQ(copy.errors, c.line) << words;
  }
  EXPECT_EQ(slurp(dir_ / "kept.txt"), "theirs\r\n");
}

// An output on a file system mounted read-only says so, as the system does,
// not as a permission a user could be given.
TEST_F(CommandCopyTest, AReadOnlyFileSystemIsSaidSo) {
  fs::create_directory(dir_ / "mounted");
  std::ofstream(dir_ / "in.txt", std::ios::binary) << "abcdefghij\r\n";
  const Words readOnly = {
      "unshare", "--mount", "sh", "-c", "mount -t tmpfs -o ro none mounted && exec \"$@\"", "sh"};
  if (::geteuid() != 0 ||
      std::system(("cd '" + dir_.string() +
                   "' && unshare --mount sh -c 'mount -t tmpfs -o ro none mounted' 2>/dev/null")
                      .c_str()) != 0) {
    GTEST_SKIP() << "needs root and a mount namespace of its own, to mount a read-only file system";
  }
  const Copy copy = run({"in.txt", "mounted/out.txt", "1", "2"}, Stream::inherited(),
                        Stream::inherited(), readOnly);
  EXPECT_EQ(copy.status, 1);
  EXPECT_EQ(copy.errors, "varnok: mounted/out.txt: read-only file system (error 70)\n");
}

// An output that is one of the program's own streams is named as that stream,
// however the name reaches it: another path to the file the shell opened.
TEST_F(CommandCopyTest, AnOutputOnItsOwnStreamsSaysWhichStream) {
  std::ofstream(dir_ / "in.txt", std::ios::binary) << "abcdefghij\r\n";
  fs::create_directory(dir_ / "sub");
  std::ofstream(dir_ / "sub" / "keys.txt", std::ios::binary) << "abcdefghij\r\n";
  const struct {
    Words words;
    Stream input;
    const char* errors;  // where standard error goes, and the line is read
    Stream output;
    const char* line;
  } cases[] = {
      {{"in.txt", "./sub//err.txt", "1", "2"},
       {},
       "sub/err.txt",
       {},
       "varnok: ./sub//err.txt: is standard error (error 55)\n"},
      {{"in.txt", "sub/./err.txt", "1", "2"},
       {},
       "sub/err.txt",
       {},
       "varnok: sub/./err.txt: is standard error (error 55)\n"},
      {{"in.txt", "sub/err.txt", "1", "2"},
       {},
       "sub/err.txt",
       {},
       "varnok: sub/err.txt: is standard error (error 55)\n"},
      {{"in.txt", "sub/../sub/keys.txt", "1", "2"},
       Stream::file("sub/keys.txt"),
       "errors",
       {},
       "varnok: sub/../sub/keys.txt: is standard input (error 55)\n"},
      {{"in.txt", "/dev/stdin", "1", "2"},
       Stream::pipe(),
       "errors",
       {},
       "varnok: /dev/stdin: is standard input (error 55)\n"},
      // Read as the input too: the stream is what the line names.
      {{"-", "sub/keys.txt", "1", "2"},
       Stream::file("sub/keys.txt"),
       "errors",
       {},
       "varnok: sub/keys.txt: is standard input (error 55)\n"},
      // Standard output holds the records only: it takes them.
      {{"in.txt", "./sub/records.txt", "1", "2"},
       {},
       "errors",
       Stream::file("sub/records.txt"),
       ""},
  };
  for (const auto& c : cases) {
    Program program({.arguments = c.words,
                     .folder = dir_,
                     .input = c.input,
                     .output = c.output,
                     .errors = Stream::file(c.errors)});
    const std::string words = ::testing::PrintToString(c.words);
    EXPECT_EQ(program.wait(), *c.line == '\0' ? 0 : 1) << words;
    EXPECT_EQ(slurp(dir_ / c.errors), c.line) << words;
  }
  EXPECT_EQ(slurp(dir_ / "sub" / "keys.txt"), "abcdefghij\r\n");
  EXPECT_EQ(slurp(dir_ / "sub" / "records.txt"), "cdefghij\r\n");
}

// Names are the Linux names the shell gives, byte for byte: the dialogue's
// bad characters, device words and drive letters are parts of names, a
// backslash is a byte, and letter case is exact (never another file's).
TEST_F(CommandCopyTest, NamesAreTakenByteForByte) {
  const std::string records = "123456789012345678901234\r\n";
  const std::string cut = "1234568901234\r\n";
  for (const char* name : {"sales,2026.txt", "export_2026-01-03T10:00.txt", "report[1].txt",
                           "a+b.txt", "x=1.txt", "a\\b.txt", "C:x", "KYBD:", "SCRN:"}) {
    fs::remove(dir_ / "o.cut");
    std::ofstream(dir_ / name, std::ios::binary) << records;
    const Copy copy = run({name, "o.cut", "7", "17"});
    EXPECT_EQ(copy.status, 0) << name << ": " << copy.errors;
    EXPECT_EQ(slurp(dir_ / "o.cut"), cut) << name;
    EXPECT_EQ(run({"o.cut", name, "1", "1"}).status, 0) << name;
    EXPECT_EQ(slurp(dir_ / name), cut.substr(1)) << name;
  }
  EXPECT_FALSE(fs::exists(dir_ / "a" / "b.txt"));

  std::ofstream(dir_ / "data.txt", std::ios::binary) << records;
  std::ofstream(dir_ / "DATA.txt", std::ios::binary) << "upper\r\n";
  fs::create_directory(dir_ / "Exports");
  const struct {
    Words words;
    int status;
    const char* line;
  } cases[] = {
      {{"Data.txt", "out.txt", "6", "10"}, 1, "varnok: Data.txt: file not found (error 53)\n"},
      {{"data.txt", "exports/o.txt", "6", "10"},
       1,
       "varnok: exports/o.txt: path not found (error 76)\n"},
      {{"data.txt", "DATA.TXT", "7", "17"}, 0, ""},
  };
  for (const auto& c : cases) {
    const Copy copy = run(c.words);
    const std::string words = ::testing::PrintToString(c.words);
    EXPECT_EQ(copy.status, c.status) << words;
    EXPECT_EQ(copy.errors, c.line) << words;
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "Exports"));
  EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
  EXPECT_EQ(slurp(dir_ / "DATA.TXT"), cut);
  EXPECT_EQ(slurp(dir_ / "DATA.txt"), "upper\r\n");
  EXPECT_EQ(slurp(dir_ / "data.txt"), records);
}

TEST_F(CommandCopyTest, AWrongCommandLineIsStatus2WithTheHelpHint) {
  for (const Words& words :
       {Words{"a"}, Words{"a", "b", "1"}, Words{"a", "b", "1", "2", "3"}, Words{"a", "a", "1", "2"},
        Words{"a", "b", "0", "2"}, Words{"a", "b", "5", "4"}, Words{"--nope", "a", "b", "1", "2"},
        Words{"a", "b", "x", "2"}}) {
    const Copy copy = run(words, Stream::file("/dev/null"));
    EXPECT_EQ(copy.status, 2) << ::testing::PrintToString(words);
    EXPECT_NE(copy.errors.find("\nTry 'varnok --help'.\n"), std::string::npos)
        << ::testing::PrintToString(words);
    EXPECT_EQ(copy.errors.rfind("varnok: ", 0), 0u) << ::testing::PrintToString(words);
  }
  EXPECT_EQ(run({"--help"}, Stream::inherited(), Stream::file("usage")).status, 0);
  EXPECT_NE(slurp(dir_ / "usage")
                .find("varnok [--summary] [--progress] [--lf | --record-length N] [--utf8]\n"
                      "              INPUT OUTPUT BEGIN END"),
            std::string::npos);
  EXPECT_EQ(run({"--version"}, Stream::inherited(), Stream::file("version")).status, 0);
  EXPECT_EQ(slurp(dir_ / "version").rfind("VARNOK " VARNOK_VERSION "\n", 0), 0u);
  EXPECT_NE(slurp(dir_ / "version").find("MIT"), std::string::npos);
}

// --version names the file of the licence where an install puts it.
TEST_F(CommandCopyTest, TheVersionNamesTheLicenceWhereTheInstallPutsIt) {
  // Inside the temporary folder, so the install touches nothing else and goes away with the test.
  const fs::path prefix = dir_ / "prefix";
  // Takes the folder of the program as the build folder, so the program has to lie at the top of
  // the build.
  const std::string install = "cmake --install '" +
                              fs::path(varnok::testing::varnokBinary()).parent_path().string() +
                              "' --prefix '" + prefix.string() + "' > /dev/null 2>&1";
  if (std::system(install.c_str()) != 0) {
    GTEST_SKIP() << "needs cmake --install of the build the program comes from";
  }
  ASSERT_EQ(run({"--version"}, Stream::inherited(), Stream::file("version")).status, 0);
  // The path is printed relative to the prefix; the blanks around it make sure that it is not the
  // tail of a longer one.
  EXPECT_NE(slurp(dir_ / "version").find(" share/doc/varnok/copyright "), std::string::npos)
      << slurp(dir_ / "version");
  // Shows that the install really put the licence text at the path the version names.
  EXPECT_NE(slurp(prefix / "share/doc/varnok/copyright").find("Permission is hereby granted"),
            std::string::npos);
}

// A signal while the input waits: the records read so far are written, the
// output closed, and the status is 128 + N.
TEST_F(CommandCopyTest, ASignalEndsTheCopyWithTheOutputWritten) {
  ASSERT_EQ(::mkfifo((dir_ / "in.fifo").c_str(), 0600), 0);
  // Started before the FIFO is opened for writing, because that open blocks until a reader is
  // there. The environment setting turns off the leak check of an address sanitizer build, which
  // could change the exit status.
  Program program({.arguments = {"in.fifo", "out.txt", "1", "3"},
                   .folder = dir_,
                   .environment = {"ASAN_OPTIONS=detect_leaks=0"}});
  // Stays open until the program has stopped: closing it would give the program an end of input,
  // and the copy would finish normally before the signal.
  const int feed = ::open((dir_ / "in.fifo").c_str(), O_WRONLY);
  ASSERT_GE(feed, 0);
  const std::string records = "abcdef\r\nghijkl\r\n";
  ASSERT_EQ(::write(feed, records.data(), records.size()), static_cast<ssize_t>(records.size()));
  // Waiting on the FIFO again, with everything sent taken.
  ASSERT_TRUE(program.waitForInput(feed));
  // The signal is sent only once both records have been taken, or the output could lack some of
  // them. For SIGTERM, which is 15, the status is 143.
  EXPECT_EQ(program.stop(SIGTERM), 128 + SIGTERM);
  ::close(feed);
  // Columns 1 to 3 are cut, so "abcdef" leaves "def"; both records are there although the input
  // never ended.
  EXPECT_EQ(slurp(dir_ / "out.txt"), "def\r\njkl\r\n");
}

// --summary reports however the copy ends: after the failure's line, or after
// a signal, counting the records the output holds.
TEST_F(CommandCopyTest, TheSummaryComesHoweverTheCopyEnds) {
  std::ofstream(dir_ / "long.txt", std::ios::binary) << "abcdef\r\nghijkl\r\n"
                                                     << std::string(40000, 'x') << "\r\n";
  const struct {
    Words words;
    const char* errors;
  } cases[] = {
      {{"--summary", "long.txt", "out.txt", "1", "3"},
       "varnok: long.txt: a record longer than 32767 bytes (error 5)\n"
       " RECORDS IN       :  2\n RECORDS OUT      :  2\n RECORDS DROPPED  :  0\n"},
      // Nothing reached the full disk: none is counted out.
      {{"--summary", "long.txt", "/dev/full", "1", "3"},
       "varnok: long.txt: a record longer than 32767 bytes (error 5)\n"
       "varnok: /dev/full: disk full, or the file size limit reached (error 61)\n"
       " RECORDS IN       :  2\n RECORDS OUT      :  0\n RECORDS DROPPED  :  2\n"},
  };
  for (const auto& c : cases) {
    const Copy copy = run(c.words);
    EXPECT_EQ(copy.status, 1) << ::testing::PrintToString(c.words);
    EXPECT_EQ(copy.errors, c.errors) << ::testing::PrintToString(c.words);
  }
  EXPECT_EQ(slurp(dir_ / "out.txt"), "def\r\njkl\r\n");

  ASSERT_EQ(::mkfifo((dir_ / "in.fifo").c_str(), 0600), 0);
  Program program({.arguments = {"--summary", "in.fifo", "out.txt", "1", "3"},
                   .folder = dir_,
                   .environment = {"ASAN_OPTIONS=detect_leaks=0"},
                   .errors = Stream::file("errors")});
  const int feed = ::open((dir_ / "in.fifo").c_str(), O_WRONLY);
  ASSERT_GE(feed, 0);
  const std::string records = "abcdef\r\nghijkl\r\nmnopqr\r\n";
  ASSERT_EQ(::write(feed, records.data(), records.size()), static_cast<ssize_t>(records.size()));
  ASSERT_TRUE(program.waitForInput(feed));
  EXPECT_EQ(program.stop(SIGINT), 128 + SIGINT);
  ::close(feed);
  EXPECT_EQ(slurp(dir_ / "errors"),
            " RECORDS IN       :  3\n RECORDS OUT      :  3\n RECORDS DROPPED  :  0\n");
}

// Cut by bytes, a cut that takes part of a UTF-8 character leaves bytes that
// are no longer UTF-8: one line after the copy says how many records and which
// first, and that --utf8 counts characters; the output and the status are the
// rule's. With --utf8, or where no character is split, nothing is said. The
// dialogue says it under its summary.
TEST_F(CommandCopyTest, ACutThatSplitsACharacterIsNamedAfterTheCopy) {
  std::ofstream(dir_ / "names.txt", std::ios::binary)
      << "Smith 12\r\nJos\xC3\xA9 12\r\nM\xC3\xBCller 12\r\nLi 12\r\nRen\xC3\xA9 34\r\n";
  const struct {
    Words words;
    std::string errors;
  } cases[] = {
      {{"names.txt", "o1.txt", "4", "4"},
       "varnok: 2 records had a UTF-8 character cut in two (the first is record 2); --utf8 "
       "counts characters\n"},
      {{"names.txt", "o2.txt", "3", "3"},
       "varnok: 1 record had a UTF-8 character cut in two (record 3); --utf8 counts characters\n"},
      {{"--summary", "-", "-", "2", "2"},
       " RECORDS IN       :  5\n RECORDS OUT      :  5\n RECORDS DROPPED  :  0\nvarnok: 1 "
       "record had a UTF-8 character cut in two (record 3); --utf8 counts characters\n"},
      {{"names.txt", "o3.txt", "1", "3"}, ""},
      {{"--utf8", "names.txt", "o4.txt", "4", "4"}, ""},
  };
  for (const auto& c : cases) {
    const Copy copy = run(c.words, Stream::file("names.txt"), Stream::file("o5.txt"));
    EXPECT_EQ(copy.status, 0) << ::testing::PrintToString(c.words);
    EXPECT_EQ(copy.errors, c.errors) << ::testing::PrintToString(c.words);
  }
  // The rule's bytes all the same: half an é is left.
  EXPECT_EQ(slurp(dir_ / "o1.txt"),
            "Smih 12\r\nJos\xA9 12\r\nM\xC3\xBCler 12\r\nLi 2\r\nRen\xA9 34\r\n");

  // The dialogue: under the summary, after an empty row.
  const Copy dialogue =
      run({}, Stream::bytes("names.txt\ro6.txt\r4\r4\rn\r\r"), Stream::file("screen"));
  EXPECT_EQ(dialogue.status, 0) << dialogue.errors;
  const std::string screen = slurp(dir_ / "screen");
  EXPECT_NE(screen.find("\n\n 2 records had a UTF-8 character cut in two (the first is record 2); "
                        "--utf8\n counts characters\n"),
            std::string::npos)
      << screen;
}

}  // namespace
