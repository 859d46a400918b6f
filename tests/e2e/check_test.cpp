// varnok --check run as a script runs it: the facts one a line on standard
// output, standard error and the status as the copy's; and on random inputs
// in every framing, the facts against what the real copy then does.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/program.hpp"
#include "support/reference_check.hpp"
#include "support/temporary_folder.hpp"
#include "support/text_files.hpp"
#include "support/utf8_text.hpp"

namespace {

namespace fs = std::filesystem;

using varnok::testing::Exit;
using varnok::testing::Program;
using varnok::testing::slurp;
using varnok::testing::spit;
using varnok::testing::Stream;
using S = std::string;
using Words = std::vector<std::string>;
using namespace std::string_literals;

// What one finished run left behind. The tests compare whole texts, so an extra or missing line on
// either stream counts as a failure.
struct Ran {
  Exit status;
  S output;  // standard output
  S errors;  // standard error
};

// Standard error goes to a file named errors inside `dir`, so a test must not use that name for a
// file of its own.
Ran run(const fs::path& dir, const Words& arguments, Stream input = Stream::inherited()) {
  Program program({.arguments = arguments,
                   .folder = dir,
                   .input = std::move(input),
                   .output = Stream::pipe(),
                   .errors = Stream::file("errors")});
  // Waits first: the errors file is complete only once the program has ended.
  const Exit status = program.wait();
  return Ran{status, program.output(), slurp(dir / "errors")};
}

// The same with `bytes` through a pipe into standard input.
Ran runPiped(const fs::path& dir, const Words& arguments, const S& bytes) {
  Program program({.arguments = arguments,
                   .folder = dir,
                   .input = Stream::pipe(),
                   .output = Stream::pipe(),
                   .errors = Stream::file("errors")});
  program.type(bytes);
  // The program sees the end of its input only when this end of the pipe is closed. Waiting before
  // that would leave both sides waiting for each other.
  program.closeInput();
  const Exit status = program.wait();
  return Ran{status, program.output(), slurp(dir / "errors")};
}

// The rows fill this by position, so a new field belongs at the end, with a default, or each row
// has to change.
struct CheckCase {
  const char* name;
  Words options;  // before INPUT
  S input;
  std::string begin, end;
  // The complete output, in order. A line such as first-kept-whole is there only when there is
  // such a record.
  S facts;     // standard output
  S errors{};  // standard error
  int status = 0;
};

// The four lines for cuts that take nothing special. A row where a cut splits a character cannot
// use it, because first-splitting-character comes between the first line and the second.
const S kCounts0 =
    "cuts-splitting-characters 0\ncuts-taking-tab 0\ncuts-taking-cr 0\ncuts-taking-nul 0\n";

TEST(Check, SaysWhatACopyWouldDo) {
  // Two bytes but one character. In x, é, y, z a cut of column 2 by bytes takes C3 and leaves A9,
  // which is the split one row expects.
  const S e = "\xC3\xA9";  // é
  // With LF alone these lines are a single record by default: 10 * 2 + 90 * 3 + 900 * 4 + 7000 * 5
  // = 38890 bytes, which is over the limit of 32767.
  const S lines = [] {
    S text;
    for (int i = 0; i < 8000; ++i) text += std::to_string(i) + "\n";
    return text;
  }();
  // A record that ends before END is kept whole. In the second row, columns 2 to 4, the lone CR
  // also ends a record, which makes four: abcdef and abcd are cut, ab and abc are too short, so
  // the first kept whole is number 2. Inputs with a NUL need the s suffix, or the string would end
  // there. A literal is split after \x1a where the next letter is a hex digit.
  const CheckCase cases[] = {
      {"every record cut",
       {},
       "abcdef\r\nabcd\r\n",
       "2",
       "3",
       "records 2\nrecords-cut 2\nrecords-kept-whole 0\nrecords-too-long 0\n" + kCounts0 +
           "line-feeds-as-data 0\n"},
      {"records kept whole, the first numbered",
       {},
       "abcdef\r\nab\rabcd\r\nabc\r\n",
       "2",
       "4",
       "records 4\nrecords-cut 2\nrecords-kept-whole 2\nfirst-kept-whole 2\n"
       "records-too-long 0\n" +
           kCounts0 + "line-feeds-as-data 0\n"},
      {"no records",
       {},
       "",
       "1",
       "1",
       "records 0\nrecords-cut 0\nrecords-kept-whole 0\nrecords-too-long 0\n" + kCounts0 +
           "line-feeds-as-data 0\n"},
      {"a TAB inside a cut, one beside it",
       {},
       "a\tcd\r\n\tbcd\r\n",
       "2",
       "3",
       "records 2\nrecords-cut 2\nrecords-kept-whole 0\nrecords-too-long 0\n"
       "cuts-splitting-characters 0\ncuts-taking-tab 1\ncuts-taking-cr 0\ncuts-taking-nul 0\n"
       "line-feeds-as-data 0\n"},
      {"a CR after an LF stays in the record, and so in the cut; the LF counts as data",
       {},
       "a\n\rbcd\r\n",
       "2",
       "3",
       "records 1\nrecords-cut 1\nrecords-kept-whole 0\nrecords-too-long 0\n"
       "cuts-splitting-characters 0\ncuts-taking-tab 0\ncuts-taking-cr 1\ncuts-taking-nul 0\n"
       "line-feeds-as-data 1\n",
       "varnok: the input's lines end with LF alone (1 of them), read as data of one record; try "
       "--lf\n"},
      {"by default a NUL is dropped before the cut",
       {},
       "a\0bcd\r\n"s,
       "2",
       "2",
       "records 1\nrecords-cut 1\nrecords-kept-whole 0\nrecords-too-long 0\n" + kCounts0 +
           "line-feeds-as-data 0\n"},
      {"LF text: a NUL and a CR inside cuts, the CR of CR LF not",
       {"--lf"},
       "a\0bcd\r\nab\rd\nabc\r\n"s,
       "2",
       "3",
       "records 3\nrecords-cut 3\nrecords-kept-whole 0\nrecords-too-long 0\n"
       "cuts-splitting-characters 0\ncuts-taking-tab 0\ncuts-taking-cr 1\ncuts-taking-nul 1\n"
       "line-feeds-as-data 0\n"},
      {"records of 4 bytes: every byte data, the last shorter and kept whole",
       {"--record-length", "4"},
       "ab\r\nc\0def\tgh\n"s,
       "2",
       "3",
       "records 4\nrecords-cut 3\nrecords-kept-whole 1\nfirst-kept-whole 4\n"
       "records-too-long 0\n"
       "cuts-splitting-characters 0\ncuts-taking-tab 1\ncuts-taking-cr 1\ncuts-taking-nul 1\n"
       "line-feeds-as-data 0\n"},
      {"a cut by bytes that splits a character, with the copy's notice",
       {},
       "x" + e + "yz\r\nabcd\r\nxy" + e + "\r\n",
       "2",
       "2",
       "records 3\nrecords-cut 3\nrecords-kept-whole 0\nrecords-too-long 0\n"
       "cuts-splitting-characters 1\nfirst-splitting-character 1\ncuts-taking-tab 0\n"
       "cuts-taking-cr 0\ncuts-taking-nul 0\nline-feeds-as-data 0\n",
       "varnok: 1 record had a UTF-8 character cut in two (record 1); --utf8 counts "
       "characters\n"},
      {"--utf8 cuts whole characters, and counts them",
       {"--utf8"},
       "x" + e + "yz\r\n" + e + e + "\r\n",
       "2",
       "3",
       "records 2\nrecords-cut 1\nrecords-kept-whole 1\nfirst-kept-whole 2\n"
       "records-too-long 0\n" +
           kCounts0 + "line-feeds-as-data 0\n"},
      {"a 26 ends the data: where, and the bytes after it",
       {},
       "abcd\r\n\x1a"
       "efgh\r\n",
       "1",
       "1",
       "records 1\nrecords-cut 1\nrecords-kept-whole 0\nrecords-too-long 0\n" + kCounts0 +
           "line-feeds-as-data 0\nend-of-data-at 6\nbytes-after-end-of-data 6\n"},
      {"a 26 as the last byte",
       {},
       "abcd\r\n\x1a",
       "1",
       "1",
       "records 1\nrecords-cut 1\nrecords-kept-whole 0\nrecords-too-long 0\n" + kCounts0 +
           "line-feeds-as-data 0\nend-of-data-at 6\nbytes-after-end-of-data 0\n"},
      {"LF text: a 26 is data",
       {"--lf"},
       "ab\x1a"
       "cd\n",
       "3",
       "3",
       "records 1\nrecords-cut 1\nrecords-kept-whole 0\nrecords-too-long 0\n" + kCounts0 +
           "line-feeds-as-data 0\n"},
      {"a record too long: the copy's failure, the records before it counted",
       {},
       "ab\r\n" + S(40000, 'x') + "\r\ncd\r\n\x1a",
       "1",
       "3",
       "records 1\nrecords-cut 0\nrecords-kept-whole 1\nfirst-kept-whole 1\n"
       "records-too-long 1\nfirst-too-long 2\n" +
           kCounts0 + "line-feeds-as-data 0\n",
       "varnok: in: a record longer than 32767 bytes (error 5)\n",
       1},
      {"lines of LF alone too long: the copy's hint",
       {},
       lines,
       "1",
       "1",
       "records 0\nrecords-cut 0\nrecords-kept-whole 0\nrecords-too-long 1\n"
       "first-too-long 1\n" +
           kCounts0 + "line-feeds-as-data 0\n",
       "varnok: in: a record longer than 32767 bytes (error 5)\n"
       "varnok: lines that end with LF alone make one record; try --lf\n",
       1},
      {"LF text: a line too long",
       {"--lf"},
       "ab\n" + S(32768, 'x') + "\n",
       "1",
       "1",
       "records 1\nrecords-cut 1\nrecords-kept-whole 0\nrecords-too-long 1\n"
       "first-too-long 2\n" +
           kCounts0 + "line-feeds-as-data 0\n",
       "varnok: in: a record longer than 32767 bytes (error 5)\n",
       1},
  };
  const varnok::testing::TemporaryFolder folder("check");
  // Each row runs twice, from a named file and from a pipe, and must give the same facts and
  // status both times.
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    spit(folder / "in", c.input);
    Words words = {"--check"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    // INPUT, BEGIN and END come last in this order. The piped run below relies on it when it
    // replaces the third word from the end.
    for (const S& word : {S("in"), c.begin, c.end}) words.push_back(word);
    const Ran named = run(folder.path(), words);
    EXPECT_EQ(named.status, c.status);
    EXPECT_EQ(named.output, c.facts);
    EXPECT_EQ(named.errors, c.errors);
    // The same through a pipe, the failure's line naming standard input.
    words[words.size() - 3] = "-";
    const Ran piped = runPiped(folder.path(), words, c.input);
    EXPECT_EQ(piped.status, c.status);
    EXPECT_EQ(piped.output, c.facts);
    S errors = c.errors;
    // Only a failure names the input. Rows without that line, the notices included, must read the
    // same from a pipe. The 11 is the length of the text searched for.
    if (const std::size_t at = errors.find("varnok: in:"); at != S::npos) {
      errors.replace(at, 11, "varnok: standard input:");
    }
    EXPECT_EQ(piped.errors, errors);
  }
}

// The expected message is taken from a real copy of the same input, so its wording is not repeated
// here. The check takes no output name, the copy does.
TEST(Check, AnInputThatCannotBeOpenedIsTheCopysFailureAndNoFacts) {
  const varnok::testing::TemporaryFolder folder("check");
  // A folder exists but cannot be read as a file, so it may fail at a different step than a
  // missing name does.
  fs::create_directory(folder / "folder");
  for (const char* name : {"missing", "folder"}) {
    const Ran check = run(folder.path(), {"--check", name, "1", "2"});
    const Ran copy = run(folder.path(), {name, "out", "1", "2"});
    EXPECT_EQ(check.status, 1) << name;
    EXPECT_EQ(check.output, "") << name;
    EXPECT_EQ(check.errors, copy.errors) << name;
    // Two empty texts would also be equal, so the message has to be there.
    EXPECT_NE(check.errors, "") << name;
  }
}

// Facts that cannot go out are a failure, said on standard error.
TEST(Check, FactsThatCannotBeWrittenAreAFailure) {
  const varnok::testing::TemporaryFolder folder("check");
  spit(folder / "in", "abc\r\n");
  // Two ways to fail: a descriptor that is not open, and a device that refuses each write as if
  // the disk were full. The loop variable is a copy because elements of an initializer list are
  // const and could not be moved from.
  for (Stream output : {Stream::closed(), Stream::file("/dev/full")}) {
    Program program({.arguments = {"--check", "in", "1", "2"},
                     .folder = folder.path(),
                     .output = std::move(output),
                     .errors = Stream::file("errors")});
    EXPECT_EQ(program.wait(), 1);
    // Only the start is compared, since the reason after the colon differs between the two
    // outputs. With position 0, rfind looks for a match at the very start and nowhere else.
    EXPECT_EQ(slurp(folder / "errors")
                  .rfind("varnok: the check could not be written to standard "
                         "output: ",
                         0),
              0u)
        << slurp(folder / "errors");
  }
}

// A signal while the input waits ends the check with 128 + N and no facts:
// counts cut short would pass for a whole input's.
TEST(Check, ASignalEndsItWithNoFacts) {
  const varnok::testing::TemporaryFolder folder("check");
  // A FIFO lets the test hold the input open with nothing more to read, which a regular file
  // cannot do.
  ASSERT_EQ(::mkfifo((folder / "in.fifo").c_str(), 0600), 0);
  // ASAN_OPTIONS matters only in a build with AddressSanitizer, where it turns off the leak check
  // at exit.
  Program program({.arguments = {"--check", "in.fifo", "1", "3"},
                   .folder = folder.path(),
                   .environment = {"ASAN_OPTIONS=detect_leaks=0"},
                   .output = Stream::pipe()});
  // Once the check has the FIFO open, without waiting on one that never will.
  int feed = -1;
  // Opening a FIFO for writing without blocking fails until a reader has it open, so success means
  // that the check has opened its input. Each failure is followed by a pause of 10 ms.
  while ((feed = ::open((folder / "in.fifo").c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
    // A check that ended early will never open the FIFO, and the loop would not end.
    ASSERT_FALSE(program.ended()) << "the check ended without reading the FIFO";
    ::usleep(10000);
  }
  // Nonblocking mode was needed only for the open. The write below should wait for room like an
  // ordinary one.
  ASSERT_EQ(::fcntl(feed, F_SETFL, O_WRONLY), 0);
  const S records = "abcdef\r\nghijkl\r\n";
  ASSERT_EQ(::write(feed, records.data(), records.size()), static_cast<ssize_t>(records.size()));
  // Two whole records, 16 bytes, have gone in by now, so there is something the check could have
  // counted.
  ASSERT_TRUE(program.waitForInput(feed));
  // `feed` is still open here. If it were closed first, the check would reach the end of its input
  // and could finish normally. For SIGTERM the status is 128 + 15 = 143.
  EXPECT_EQ(program.stop(SIGTERM), 128 + SIGTERM);
  ::close(feed);
  EXPECT_EQ(program.output(), "");
}

// The facts as a script reads them: key, blank, number, one a line.
std::map<S, std::uint64_t> factsOf(const S& output) {
  // Reading stops at the first pair that does not parse, so facts after a malformed line would be
  // absent.
  std::map<S, std::uint64_t> facts;
  std::istringstream lines(output);
  S key;
  std::uint64_t value = 0;
  while (lines >> key >> value) facts[key] = value;
  return facts;
}

// The copy's summary: the records in and out.
struct Summary {
  // Stays -1 if the summary line is missing, and so cannot equal a count of records.
  double in = -1, out = -1;
  S rest;  // the other lines of standard error
};
// Separates the summary, which only the copy prints, from the failure and notices that both runs
// must word alike.
Summary summaryOf(const S& errors) {
  Summary summary;
  std::istringstream lines(errors);
  S line;
  while (std::getline(lines, line)) {
    if (line.rfind(" RECORDS IN       : ", 0) == 0) {
      // The labels are padded to one width, so the number starts at offset 20 in both lines.
      summary.in = std::stod(line.substr(20));
    } else if (line.rfind(" RECORDS OUT      : ", 0) == 0) {
      summary.out = std::stod(line.substr(20));
    } else if (line.rfind(" RECORDS DROPPED  : ", 0) != 0) {
      // The line of dropped records is left out and not kept either, as the check has nothing to
      // match it. getline removed the line feed, so it is put back for the comparison.
      summary.rest += line + "\n";
    }
  }
  return summary;
}

// Random inputs of every kind the rules care for, in stretches of plain text
// and of anything.
S randomInput(std::mt19937& random) {
  // True once in n draws on average. Each call advances the shared generator, so adding or moving
  // a draw changes the inputs that follow from a seed.
  const auto oneIn = [&](int n) { return std::uniform_int_distribution<int>(1, n)(random) == 1; };
  const int lineEnds = std::uniform_int_distribution<int>(4, 120)(random);
  const varnok::testing::Utf8Mix mixed{
      .lineEnds = lineEnds, .specials = 0, .badBytes = 10, .characters = 5};
  const varnok::testing::Utf8Mix plain{
      .lineEnds = lineEnds, .specials = 0, .badBytes = 0, .characters = 0};
  const int controls = std::uniform_int_distribution<int>(10, 300)(random);
  const auto pieces =
      std::uniform_int_distribution<std::size_t>(0, oneIn(8) ? 400000 : 4000)(random);
  S input;
  bool ascii = oneIn(2);
  for (std::size_t i = 0; i < pieces; ++i) {
    // Switches between the two mixes about every 300 pieces, which makes long stretches of each.
    if (oneIn(300)) ascii = !ascii;
    if (oneIn(controls)) {
      // An array and not a string literal, so that the NUL is an ordinary choice. Appending a
      // single char keeps it.
      const char bytes[] = {'\t', '\r', '\0', '\n'};
      input += bytes[std::uniform_int_distribution<int>(0, 3)(random)];
    } else {
      input += varnok::testing::randomUtf8Piece(random, ascii ? plain : mixed);
    }
  }
  // The run of 32700 to 33000 bytes lies on both sides of the limit of 32767, so some records just
  // fit and others are too long.
  if (oneIn(8)) {
    input.insert(std::uniform_int_distribution<std::size_t>(0, input.size())(random),
                 S(std::uniform_int_distribution<std::size_t>(32700, 33000)(random), 'L'));
  }
  // Comes after the long run so that the 26 can land inside it as well, and may fall anywhere from
  // the first byte to the end.
  if (oneIn(6)) {
    input.insert(std::uniform_int_distribution<std::size_t>(0, input.size())(random), 1, '\x1a');
  }
  return input;
}

// What the copy wrote, record by record: how many of the input's records (as
// the rules split them) it kept whole, and the first; each record it wrote
// must be the one the rule cuts or the record whole.
struct KeptWhole {
  std::uint64_t count = 0;
  // Counted from 1, with 0 for none.
  std::uint64_t first = 0;
  bool matches = true;
};
// Walks the output once, with `at` as the start of the next record. It moves only past bytes that
// matched, so it cannot go beyond the end, where compare would throw.
KeptWhole keptWholeIn(const S& output, const varnok::testing::ReferenceSplit& split,
                      std::uint64_t records, int begin, int end,
                      varnok::testing::ReferenceColumns unit, const S& lineEnd) {
  KeptWhole kept;
  std::size_t at = 0;
  // `records` is what the check counted. After a failure it covers only the records before the one
  // too long, which is where the copy stopped.
  for (std::size_t i = 0; i < records && i < split.records.size(); ++i) {
    const S& record = split.records[i].bytes;
    const S cut = varnok::testing::referenceCut(record, begin, end, unit) + lineEnd;
    const S whole = record + lineEnd;
    // If the cut takes nothing out, both strings are equal and the record goes to the next branch,
    // which counts it as kept whole.
    if (cut != whole && output.compare(at, cut.size(), cut) == 0) {
      at += cut.size();
    } else if (output.compare(at, whole.size(), whole) == 0) {
      // The old count is tested, so only the first such record sets the number.
      if (kept.count++ == 0) kept.first = i + 1;
      at += whole.size();
    } else {
      // After a mismatch the start of the next record is unknown, so going on would compare the
      // wrong bytes.
      kept.matches = false;
      return kept;
    }
  }
  // Bytes left over are a mismatch too: the copy wrote more than the records account for.
  kept.matches = at == output.size();
  return kept;
}

// In every framing and both units, on random inputs: the records a copy
// reads and writes, those it keeps whole and the first of them, its failure
// and its lines on standard error, as the check said before it.
class CheckAgainstTheCopy : public ::testing::TestWithParam<int> {};

TEST_P(CheckAgainstTheCopy, TheCountsAreWhatTheCopyThenDoes) {
  const int block = GetParam();
  // The seed depends on the block alone, so a failing block meets the same inputs when run again
  // with the same standard library.
  std::mt19937 random(20270310 + static_cast<unsigned>(block));
  const varnok::testing::TemporaryFolder folder("check");
  for (int trial = 0; trial < 12; ++trial) {
    Words options;
    varnok::testing::ReferenceFraming framing;
    S lineEnd = "\r\n";
    // The framing moves on with each trial: the default for 0, LF for 1, fixed length for 2.
    switch ((block + trial) % 3) {
      case 1:
        options = {"--lf"};
        framing.kind = varnok::testing::ReferenceFraming::Kind::lf;
        lineEnd = "\n";
        break;
      case 2: {
        const int length = std::uniform_int_distribution<int>(1, trial % 2 == 0 ? 30 : 300)(random);
        options = {"--record-length", std::to_string(length)};
        framing = {varnok::testing::ReferenceFraming::Kind::fixed,
                   static_cast<std::size_t>(length)};
        // Records of fixed length are written with nothing between them.
        lineEnd = "";
        break;
      }
      default:
        break;
    }
    // Within one block --utf8 meets a single framing, since both repeat every three trials: block
    // 0 has it with fixed length, block 1 with the default and block 2 with LF. It takes three
    // blocks in a row to cover the pairs.
    const bool characters = trial % 3 == 2;
    if (characters) options.push_back("--utf8");
    const auto unit = characters ? varnok::testing::ReferenceColumns::characters
                                 : varnok::testing::ReferenceColumns::bytes;
    // Every fourth trial may begin as far out as column 200, beyond the end of many records, which
    // are then kept whole.
    const int begin = std::uniform_int_distribution<int>(1, trial % 4 == 0 ? 200 : 15)(random);
    // Drawn from `begin` upwards, so the range is never reversed. If both are equal, one column is
    // cut.
    const int end = std::uniform_int_distribution<int>(begin, begin + 20)(random);
    const S input = randomInput(random);
    spit(folder / "in", input);
    Words check = {"--check"};
    check.insert(check.end(), options.begin(), options.end());
    for (const S& word : {S("in"), std::to_string(begin), std::to_string(end)}) {
      check.push_back(word);
    }
    Words copy = {"--summary"};
    copy.insert(copy.end(), options.begin(), options.end());
    for (const S& word : {S("in"), S("out"), std::to_string(begin), std::to_string(end)}) {
      copy.push_back(word);
    }
    SCOPED_TRACE(::testing::Message()
                 << "block " << block << " trial " << trial << ": "
                 << ::testing::PrintToString(copy) << ", " << input.size() << " bytes");
    const Ran checked = run(folder.path(), check);
    const Ran copied = run(folder.path(), copy);
    // Not const, because operator[] adds a missing key with 0. That suits the facts left out when
    // there is no such record: first-kept-whole then reads 0, as KeptWhole has it.
    std::map<S, std::uint64_t> facts = factsOf(checked.output);
    const Summary summary = summaryOf(copied.errors);
    EXPECT_EQ(checked.status, copied.status);
    // The copy's failure and notices, word for word.
    EXPECT_EQ(checked.errors, summary.rest);
    EXPECT_EQ(static_cast<double>(facts["records"]), summary.in);
    // The copy writes as many records as it reads, even when it fails partway.
    EXPECT_EQ(static_cast<double>(facts["records"]), summary.out);
    // The count is 0 or 1, because the first record that is too long ends the run.
    const bool failed = facts["records-too-long"] == 1;
    EXPECT_EQ(failed, copied.status == 1);
    if (failed) {
      // The records before it are the ones counted: with 1 record read, the one too long is number
      // 2.
      EXPECT_EQ(facts["first-too-long"], facts["records"] + 1);
    }
    const KeptWhole kept =
        keptWholeIn(slurp(folder / "out"), varnok::testing::referenceSplit(input, framing),
                    facts["records"], begin, end, unit, lineEnd);
    EXPECT_TRUE(kept.matches) << "the output holds what the rule does not write";
    EXPECT_EQ(facts["records-kept-whole"], kept.count);
    EXPECT_EQ(facts["first-kept-whole"], kept.first);
    // A record is either cut or kept whole, so the two counts add up to the total.
    EXPECT_EQ(facts["records-cut"], facts["records"] - kept.count);
    // Stops at the first failing trial and saves its input outside the folder, since the next
    // trial would write over it.
    if (::testing::Test::HasFailure()) {
      spit("/tmp/varnok-check-failed-input", input);
      return;
    }
  }
}

// Blocks 0 to 2, 36 trials. These are the fewest that join --utf8 with each framing.
INSTANTIATE_TEST_SUITE_P(Quick, CheckAgainstTheCopy, ::testing::Range(0, 3));
// Blocks 3 to 39, since the end of a Range is left out: 37 blocks, 444 trials. The separate prefix
// lets a test filter choose or skip them.
INSTANTIATE_TEST_SUITE_P(Long, CheckAgainstTheCopy, ::testing::Range(3, 40));

}  // namespace
