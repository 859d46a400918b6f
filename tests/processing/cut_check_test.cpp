// --check's counts: what a copy's cut would take, record by record and in
// batches, against the rules restated (support/reference_check.hpp); its batch
// walk against the copy's own, in every build.
#include "processing/cut_check.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "files/sequential_file.hpp"
#include "processing/check_loop.hpp"
#include "support/reference_check.hpp"
#include "support/temporary_folder.hpp"
#include "support/text_files.hpp"
#include "support/utf8_text.hpp"

namespace varnok {
namespace {

using S = std::string;
using namespace std::string_literals;

// The bytes at the end of a buffer of their own size, so that a read past
// them is a fault the sanitizer sees.
class ExactBytes {
 public:
  explicit ExactBytes(const S& bytes) : bytes_(new char[bytes.size() + 1]), size_(bytes.size()) {
    bytes.copy(bytes_.get(), size_);
  }
  // The view points into the buffer this object owns, so it must not outlive the ExactBytes it
  // came from.
  std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_;
};

// One control byte is planted among x's at each place in turn, for ranges of 0 to 40 bytes; its
// own flag must be set exactly when the place lies in the range.
TEST(ControlBytes, FoundInTheRangeAndNowhereElse) {
  // Each byte is paired with a pointer to the flag it should set, so one loop body serves all
  // three.
  const std::pair<char, bool TakenBytes::*> kinds[] = {
      {'\t', &TakenBytes::tab}, {'\r', &TakenBytes::carriageReturn}, {'\0', &TakenBytes::nul}};
  for (std::size_t count = 0; count <= 40; ++count) {
    // How far past the range may be read: none, some, a whole read of 16.
    for (const std::size_t slack : {0u, 1u, 15u, 16u, 50u}) {
      for (const auto& [byte, found] : kinds) {
        // At each place in the range, and right before and right after it.
        for (std::size_t at = 0; at <= count + 1; ++at) {
          // With no slack the string ends with the range, so there is no place right after it to
          // write to.
          if (at == count + 1 && slack == 0) continue;
          // The leading x is the place before the range: the range is bytes 1 to count, and byte 0
          // must not be counted even though it can be read.
          S bytes = "x" + S(count + slack, 'x');
          bytes[at] = byte;
          const ExactBytes exact(bytes);
          const char* const range = exact.view().data() + 1;
          // The last argument is where the readable bytes end, which is past the end of the range
          // by the slack.
          const TakenBytes taken = controlBytesIn(range, count, range + count + slack);
          const bool inRange = at >= 1 && at <= count;
          EXPECT_EQ(taken.*found, inRange)
              << "byte " << int(byte) << " at " << at << " of " << count << ", slack " << slack;
          // The flags add up as 0 or 1 each, so a sum of 1 shows that the planted byte set no flag
          // but its own.
          EXPECT_EQ(taken.tab + taken.carriageReturn + taken.nul, inRange ? 1 : 0);
        }
      }
    }
  }
  // The s suffix keeps the whole literal of 7 bytes; a plain C string would end at the NUL and
  // lose it.
  const S all = "ab\t\r\0cd"s;
  const TakenBytes three = controlBytesIn(all.data(), all.size(), all.data() + all.size());
  EXPECT_TRUE(three.tab && three.carriageReturn && three.nul);
}

// One table row: the records are given in order, and the counts are what they must add up to.
// Counts that a row does not name keep their defaults, and they are compared as well.
struct RecordCase {
  const char* name;
  std::vector<S> records;
  std::int16_t begin, end;
  ColumnUnit unit;
  RecordFraming framing;
  CutCounts counts;
};

// Compares count by count, so that a failure names the one that differs. It does not stop at the
// first difference.
void expectCounts(const CutCounts& got, const CutCounts& expected) {
  EXPECT_EQ(got.records, expected.records);
  EXPECT_EQ(got.recordsCut, expected.recordsCut);
  EXPECT_EQ(got.firstKeptWhole, expected.firstKeptWhole);
  EXPECT_EQ(got.cutsSplittingCharacters, expected.cutsSplittingCharacters);
  EXPECT_EQ(got.firstSplittingCharacter, expected.firstSplittingCharacter);
  EXPECT_EQ(got.cutsTakingTab, expected.cutsTakingTab);
  EXPECT_EQ(got.cutsTakingCarriageReturn, expected.cutsTakingCarriageReturn);
  EXPECT_EQ(got.cutsTakingNul, expected.cutsTakingNul);
  EXPECT_EQ(got.lineFeedsAsData, expected.lineFeedsAsData);
}

const RecordFraming kCrLf{};
const RecordFraming kLf{LineEnds::lf};
// A length other than 0 makes the records fixed-length, and referenceFramingOf then does not look
// at the line ends given here.
RecordFraming recordsOf(int length) {
  return RecordFraming{LineEnds::lf, length};
}

// A record is cut when it reaches the end column, and record numbers start at 1. In the first
// case, with columns 2 to 4, "abcdef" and "abcd" are cut, while "abc" has only 3 bytes and so is
// the first kept whole, as record 2. In the TAB case, with columns 2 to 3, "a\t\tb" counts once
// for its two TABs, and the TABs in columns 1 and 4 of the last two records are outside the cut
// and count nothing.
TEST(CutCheck, CountsEachRecordGivenAlone) {
  const S e = "\xC3\xA9";         // é
  const S euro = "\xE2\x82\xAC";  // €
  const RecordCase cases[] = {
      {"cut, kept whole and the first of those",
       {"abcdef", "abc", "abcd", "ab"},
       2,
       4,
       ColumnUnit::byte,
       kCrLf,
       {.records = 4, .recordsCut = 2, .firstKeptWhole = 2}},
      {"none kept whole",
       {"abcd", "abcdefgh"},
       1,
       4,
       ColumnUnit::byte,
       kCrLf,
       {.records = 2, .recordsCut = 2}},
      {"a TAB, a CR and a NUL inside the cut, once a record each",
       {"a\t\tb", "a\rcd", "a"s + '\0' + "cd", "\tbcd", "abc\t"},
       2,
       3,
       ColumnUnit::byte,
       kLf,
       {.records = 5,
        .recordsCut = 5,
        .cutsTakingTab = 1,
        .cutsTakingCarriageReturn = 1,
        .cutsTakingNul = 1}},
      {"control bytes of a record kept whole count nothing",
       {"\t\r"},
       1,
       3,
       ColumnUnit::byte,
       kLf,
       {.records = 1, .firstKeptWhole = 1}},
      {"10s as data by default, cut or not",
       {"a\nb\n", "\n"},
       1,
       1,
       ColumnUnit::byte,
       kCrLf,
       {.records = 2, .recordsCut = 2, .lineFeedsAsData = 3}},
      {"10s are no data of LF text or records",
       {"a\nb\n"},
       1,
       1,
       ColumnUnit::byte,
       recordsOf(4),
       {.records = 1, .recordsCut = 1}},
      {"a byte cut splits é on either edge, and not beside it",
       {"xy" + e, "x" + e + "yz", e + "yz"},
       2,
       2,
       ColumnUnit::byte,
       kCrLf,
       {.records = 3, .recordsCut = 3, .cutsSplittingCharacters = 2, .firstSplittingCharacter = 2}},
      {"no split in records of fixed length",
       {"x" + e + "y"},
       2,
       2,
       ColumnUnit::byte,
       recordsOf(4),
       {.records = 1, .recordsCut = 1}},
      {"with --utf8 columns are characters, and none is split",
       {e + euro + "ab", e + euro, "a\t" + euro + "b"},
       2,
       3,
       ColumnUnit::character,
       kLf,
       {.records = 3, .recordsCut = 2, .firstKeptWhole = 2, .cutsTakingTab = 1}},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new CutCheck, since its counts and record numbers run on from one record
    // to the next.
    CutCheck check(ColumnRange{c.begin, c.end}, CopyRules{c.framing, c.unit});
    for (const S& record : c.records) check.takeRecord(record);
    expectCounts(check.counts(), c.counts);
  }
}

// The builds of the walk this processor runs.
std::vector<Instructions> buildsHere() {
  std::vector<Instructions> here;
  for (const Instructions build :
       {Instructions::bytewise, Instructions::sse2, Instructions::avx2, Instructions::avx512}) {
    // A build this processor lacks is left out without a note, because calling it could stop the
    // test on an illegal instruction.
    if (canRun(build)) here.push_back(build);
  }
  return here;
}

// The length must be looked at first: recordsOf sets LF line ends as well, so a test of the line
// ends alone would take fixed-length records for LF text.
testing::ReferenceFraming referenceFramingOf(RecordFraming framing) {
  if (framing.recordLength != 0) {
    return {testing::ReferenceFraming::Kind::fixed, static_cast<std::size_t>(framing.recordLength)};
  }
  return {framing.lineEnds == LineEnds::lf ? testing::ReferenceFraming::Kind::lf
                                           : testing::ReferenceFraming::Kind::crOrCrLf};
}

testing::ReferenceColumns referenceUnitOf(ColumnUnit unit) {
  return unit == ColumnUnit::character ? testing::ReferenceColumns::characters
                                       : testing::ReferenceColumns::bytes;
}

// The same comparison against the reference's own result type, whose fields have shorter names for
// the split and taken counts.
void expectCounts(const CutCounts& got, const testing::ReferenceCheck& expected) {
  EXPECT_EQ(got.records, expected.records);
  EXPECT_EQ(got.recordsCut, expected.recordsCut);
  EXPECT_EQ(got.firstKeptWhole, expected.firstKeptWhole);
  EXPECT_EQ(got.cutsSplittingCharacters, expected.splittingCharacters);
  EXPECT_EQ(got.firstSplittingCharacter, expected.firstSplittingCharacter);
  EXPECT_EQ(got.cutsTakingTab, expected.takingTab);
  EXPECT_EQ(got.cutsTakingCarriageReturn, expected.takingCarriageReturn);
  EXPECT_EQ(got.cutsTakingNul, expected.takingNul);
  EXPECT_EQ(got.lineFeedsAsData, expected.lineFeedsAsData);
}

// Text of every kind the counts care for: TABs, CRs, LFs and NULs inside and
// between records, characters past ASCII and bytes that are none, records
// longer than a block, now and then a 26; in stretches of plain ASCII or not,
// so that the walk takes blocks at once and records one by one.
S randomInput(std::mt19937& random, std::size_t pieces) {
  // True once in n calls on average. Each call draws from the generator, so adding or moving one
  // changes all the input that follows.
  const auto oneIn = [&](int n) { return std::uniform_int_distribution<int>(1, n)(random) == 1; };
  const int lineEnds = std::uniform_int_distribution<int>(3, 150)(random);
  const testing::Utf8Mix mixed{
      .lineEnds = lineEnds, .specials = 0, .badBytes = 12, .characters = 5};
  const testing::Utf8Mix ascii{.lineEnds = lineEnds, .specials = 0, .badBytes = 0, .characters = 0};
  // Drawn once for the whole input: about one piece in this many is a bare control byte, so some
  // inputs are full of them and others have hardly any.
  const int controls = std::uniform_int_distribution<int>(8, 400)(random);
  S input;
  bool plain = oneIn(2);
  for (std::size_t i = 0; i < pieces; ++i) {
    // The kind of text changes about once in 200 pieces, which leaves stretches long enough for
    // whole blocks of plain ASCII.
    if (oneIn(200)) plain = !plain;
    if (oneIn(controls)) {
      // TAB stands twice in the list, so it comes up two times in five and the others once in
      // five.
      const char bytes[] = {'\t', '\t', '\r', '\0', '\n'};
      input += bytes[std::uniform_int_distribution<int>(0, 4)(random)];
    } else {
      input += testing::randomUtf8Piece(random, plain ? ascii : mixed);
    }
  }
  // About one input in six gets a 26, at any place from before the first byte to after the last.
  if (oneIn(6)) {
    input.insert(std::uniform_int_distribution<std::size_t>(0, input.size())(random), 1, '\x1a');
  }
  return input;
}

// The trial number picks the framing in turn, and only fixed-length records draw from the
// generator. Of those, even trials such as 2 and 8 get 1 to 24 bytes, and odd ones such as 5 and
// 11 get up to 200.
RecordFraming randomFraming(std::mt19937& random, int trial) {
  switch (trial % 3) {
    case 0:
      return kCrLf;
    case 1:
      return kLf;
    default:
      return recordsOf(std::uniform_int_distribution<int>(1, trial % 2 == 0 ? 24 : 200)(random));
  }
}

// One trial in four has wide columns, beginning at up to 90 and ending at up to 160; the others
// begin by 14 and end by 32. The end is drawn from the begin upwards, so a range holds at least
// one column.
ColumnRange randomColumns(std::mt19937& random, int trial) {
  const bool wide = trial % 4 == 0;
  const auto begin =
      static_cast<std::int16_t>(std::uniform_int_distribution<int>(1, wide ? 90 : 14)(random));
  const auto end = static_cast<std::int16_t>(
      std::uniform_int_distribution<int>(begin, begin + (wide ? 70 : 18))(random));
  return ColumnRange{begin, end};
}

// The check's batch is the copy's walk: in every build it takes the same
// records as the copy with room to spare, with the copy's counts, and it
// counts what the rule says of those records.
TEST(CheckBatch, TakesWhatTheCopyTakesAndCountsAsTheRuleSays) {
  // The seed is fixed, so with the same standard library a trial number from a failure stands for
  // the same input on the next run.
  std::mt19937 random(20270301);
  std::size_t atOnce = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const RecordFraming framing = randomFraming(random, trial);
    const ColumnRange columns = randomColumns(random, trial);
    // Framing turns with 3, width with 4 and unit with 5. These share no factor, so every
    // combination of the three comes round within 60 trials.
    const ColumnUnit unit = trial % 5 == 1 ? ColumnUnit::character : ColumnUnit::byte;
    const S input = randomInput(random, std::uniform_int_distribution<std::size_t>(0, 900)(random));
    SCOPED_TRACE(::testing::Message()
                 << "trial " << trial << ", columns " << columns.beginColumn << " to "
                 << columns.endColumn << ", input " << ::testing::PrintToString(input));
    const ExactBytes exact(input);
    // A record that ends in a CR alone is copied with CR LF, so the copy may need up to twice the
    // input. If it ran out of room it would stop before the check, which writes nothing, and the
    // two walks could not be compared.
    std::vector<char> output(2 * input.size() + 400);
    for (const Instructions build : buildsHere()) {
      const bool characters = unit == ColumnUnit::character;
      // The column unit is a template argument, so the value drawn for the trial has to choose
      // between two calls.
      const CheckedBatch checked =
          characters ? checkUsualRecords<Utf8Columns>(exact.view(), columns, framing, build)
                     : checkUsualRecords<ByteColumns>(exact.view(), columns, framing, build);
      // The false tells the copy not to stop before a record it would cut; otherwise it would end
      // at the first such record while the check walks on.
      const CopiedBatch copied =
          characters ? copyUsualRecords<Utf8Columns>(exact.view(), output.data(), output.size(),
                                                     columns, false, framing, build)
                     : copyUsualRecords<ByteColumns>(exact.view(), output.data(), output.size(),
                                                     columns, false, framing, build);
      const CopiedBatch& walked = checked.walked;
      EXPECT_EQ(walked.records, copied.records);
      EXPECT_EQ(walked.consumed, copied.consumed);
      // Equal totals are not enough: both walks must also have taken the same number of records in
      // blocks, not one by one.
      EXPECT_EQ(walked.recordsAtOnce, copied.recordsAtOnce);
      EXPECT_EQ(walked.lineFeedsInData, copied.lineFeedsInData);
      EXPECT_EQ(walked.recordsSplittingCharacters, copied.recordsSplittingCharacters);
      EXPECT_EQ(walked.firstSplittingRecord, copied.firstSplittingRecord);
      // The check has no output, so its walk must report no bytes produced.
      EXPECT_EQ(walked.produced, 0u);
      // What the batch took, counted as the rule counts it.
      CutCheck check(columns, CopyRules{framing, unit});
      // A new CutCheck for each build, so the counts are those of this batch alone.
      check.takeBatch(checked);
      // The batch may stop before the end of the input, at a record it does not take, so the
      // reference sees only the bytes consumed.
      expectCounts(check.counts(),
                   testing::referenceCheck(input.substr(0, walked.consumed), columns.beginColumn,
                                           columns.endColumn, referenceFramingOf(framing),
                                           referenceUnitOf(unit)));
      atOnce += walked.recordsAtOnce;
    }
    // Stops at the first trial that fails, as the trace prints the whole input each time.
    if (::testing::Test::HasFailure()) return;
  }
  // The blocks at once, where the counts come from masks, were walked often.
  EXPECT_GT(atOnce, 20000u) << atOnce;
}

// What one run over a file gave. A failure number means that reading stopped there, and the two
// fields about the end of the data then keep their empty and zero values.
struct WholeCheck {
  CutCounts counts;
  std::optional<std::int16_t> failure;
  std::optional<std::uint64_t> endOfDataAt;
  std::uint64_t bytesAfterEndOfData = 0;
};

// Runs the check over a real file. Each call writes the same path again, so the input of the trial
// before is gone.
WholeCheck checkTheFile(const testing::TemporaryFolder& folder, const S& input, ColumnRange columns,
                        CopyRules rules) {
  testing::spit(folder / "in", input);
  SequentialFile file;
  file.openForReading((folder / "in").string(), nullptr, rules.framing.filesLineEnds());
  CutCheck check(columns, rules);
  WholeCheck whole;
  try {
    checkRecords(file, rules, columns, check);
    // Asked only after checkRecords has read the file to its end, and before the rest is skipped.
    // Without a 26 there is nothing to skip and the byte count stays 0.
    whole.endOfDataAt = file.endOfDataAt();
    if (whole.endOfDataAt) whole.bytesAfterEndOfData = file.skipAfterEndOfData();
  } catch (const Failure& failure) {
    whole.failure = failure.failureNumber;
  }
  // Taken outside the try, so that the records counted before a failure are compared too.
  whole.counts = check.counts();
  return whole;
}

// The whole input, read as the copy reads it (batches, then one by one,
// across the stretches the file is read in), against the rule: the counts,
// the end of the data at a 26 and the bytes after it, a record too long.
TEST(CheckRecords, CountTheWholeInputAsTheRuleSays) {
  std::mt19937 random(20270302);
  const testing::TemporaryFolder folder("check");
  for (int trial = 0; trial < 600; ++trial) {
    const RecordFraming framing = randomFraming(random, trial);
    const ColumnRange columns = randomColumns(random, trial);
    // Wide columns fall on trials that divide by 4, so character columns are narrow ones here; the
    // batch test above pairs them with wide ones.
    const ColumnUnit unit = trial % 4 == 3 ? ColumnUnit::character : ColumnUnit::byte;
    // Now and then more than one stretch of the file, or a record too long.
    const std::size_t pieces = trial % 50 == 0 ? 300000 : trial % 3 == 0 ? 3000 : 400;
    S input = randomInput(random, pieces);
    // The run of L's falls on either side of the 32767 bytes a record may hold, and the text
    // around it may add to it. Only framings with line ends can fail on it: trial 45 has the
    // default ones and trial 85 LF text, while in trial 5 the run is just divided into
    // fixed-length records.
    if (trial % 40 == 5) {
      input.insert(input.size() / 2,
                   S(std::uniform_int_distribution<std::size_t>(32760, 33000)(random), 'L'));
    }
    SCOPED_TRACE(::testing::Message()
                 << "trial " << trial << ", columns " << columns.beginColumn << " to "
                 << columns.endColumn << ", " << input.size() << " bytes");
    const WholeCheck got = checkTheFile(folder, input, columns, CopyRules{framing, unit});
    const testing::ReferenceCheck expected =
        testing::referenceCheck(input, columns.beginColumn, columns.endColumn,
                                referenceFramingOf(framing), referenceUnitOf(unit));
    expectCounts(got.counts, expected);
    // The reference only says whether a record is too long; the file's reader must also fail with
    // the right number, and must not fail otherwise.
    EXPECT_EQ(got.failure, expected.tooLong ? std::optional<std::int16_t>(failures::kRecordTooLong)
                                            : std::nullopt);
    EXPECT_EQ(got.endOfDataAt, expected.endOfDataAt);
    EXPECT_EQ(got.bytesAfterEndOfData, expected.bytesAfterEndOfData);
    if (::testing::Test::HasFailure()) {
      // The trace gives only the size of the input, which may be large, so the bytes themselves
      // are kept in a file outside the temporary folder.
      testing::spit("/tmp/varnok-check-failed-input", input);
      return;
    }
  }
}

}  // namespace
}  // namespace varnok
