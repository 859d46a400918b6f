// --check INPUT BEGIN END: what a copy with that cut would do, read as the
// copy reads and written nowhere. The facts go to standard output one a line,
// a key and a number; standard error gets what the copy's would (a failure's
// line, or its notices), and the status is the copy's.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "base/failure.hpp"
#include "base/signals.hpp"
#include "base/write_all.hpp"
#include "processing/check_loop.hpp"
#include "processing/cut_check.hpp"
#include "run/command_input.hpp"
#include "run/inspection.hpp"
#include "run/messages.hpp"

namespace varnok {

namespace {

// What the check found: the counts of the records read, and how the data
// ended.
struct CheckOutcome {
  CutCounts counts;
  // The record a copy fails on as too long (it stops there, and so does the
  // check): its number, from 1.
  std::optional<std::uint64_t> firstTooLong;
  // Where a byte 26 ended the data, and the bytes after it, which a copy skips.
  std::optional<std::uint64_t> endOfDataAt;
  std::uint64_t bytesAfterEndOfData = 0;
};

// One fact a line, "key value", always in this order; a count is always
// there, the line of a first one or a place only where there is one.
std::string reportOf(const CheckOutcome& outcome) {
  const CutCounts& counts = outcome.counts;
  std::string text;
  const auto fact = [&](const char* key, std::uint64_t value) {
    text.append(key).append(" ").append(std::to_string(value)).append("\n");
  };
  fact("records", counts.records);
  fact("records-cut", counts.recordsCut);
  fact("records-kept-whole", counts.recordsKeptWhole());
  if (counts.firstKeptWhole != 0) fact("first-kept-whole", counts.firstKeptWhole);
  fact("records-too-long", outcome.firstTooLong ? 1 : 0);
  if (outcome.firstTooLong) fact("first-too-long", *outcome.firstTooLong);
  fact("cuts-splitting-characters", counts.cutsSplittingCharacters);
  if (counts.firstSplittingCharacter != 0) {
    fact("first-splitting-character", counts.firstSplittingCharacter);
  }
  fact("cuts-taking-tab", counts.cutsTakingTab);
  fact("cuts-taking-cr", counts.cutsTakingCarriageReturn);
  fact("cuts-taking-nul", counts.cutsTakingNul);
  fact("line-feeds-as-data", counts.lineFeedsAsData);
  if (outcome.endOfDataAt) {
    fact("end-of-data-at", *outcome.endOfDataAt);
    fact("bytes-after-end-of-data", outcome.bytesAfterEndOfData);
  }
  return text;
}

// The copy's line for a failure of its input, word for word.
void reportFailure(const CommandLine& line, const Failure& failure) {
  sayOnStandardError(failureLine(failure), NamedFile{line.inputName, "standard input"});
}

// The report on standard output; false, said on standard error, where it
// could not go.
bool writeReport(const CheckOutcome& outcome, ClosedStreams closed) {
  const int error =
      closed.includes(STDOUT_FILENO) ? EBADF : writeAllText(STDOUT_FILENO, reportOf(outcome));
  if (error == 0) return true;
  sayOnStandardError(std::string("the check could not be written to standard output: ") +
                     std::strerror(error));
  return false;
}

}  // namespace

int runCheck(const CommandLine& line, ClosedStreams closed) {
  const CopyRules rules = copyRulesOf(line);
  // Fixed-length records: every byte of the input is data.
  const LineEnds ends = rules.framing.filesLineEnds();
  SequentialFile input;
  CutCheck check(line.columns, rules);
  CheckOutcome outcome;
  std::optional<Failure> failure;
  try {
    atStage(Stage::openInput, [&] { openInputOf(line, input, ends); });
  } catch (const Failure& refused) {
    // Nothing read, nothing to report but the failure.
    reportFailure(line, refused);
    return 1;
  } catch (const Interruption& interruption) {
    return statusAfterSignal(interruption.signalNumber);
  }
  try {
    atStage(Stage::readRecord, [&] {
      checkRecords(input, rules, line.columns, check);
      outcome.endOfDataAt = input.endOfDataAt();
      if (outcome.endOfDataAt) outcome.bytesAfterEndOfData = input.skipAfterEndOfData();
    });
  } catch (const Failure& met) {
    failure = met;
    if (met.failureNumber == failures::kRecordTooLong) {
      outcome.firstTooLong = check.counts().records + 1;
    }
  } catch (const Interruption& interruption) {
    // Cut short, the counts would pass for a whole input's: none are written.
    return statusAfterSignal(interruption.signalNumber);
  }
  outcome.counts = check.counts();
  const bool written = writeReport(outcome, closed);
  if (failure) {
    reportFailure(line, *failure);
    // A record too long that held 10s is most likely a file of lines ended by
    // 10 alone, which --lf reads: the copy's hint.
    if (failure->failureNumber == failures::kRecordTooLong && line.lineEnds != LineEnds::lf &&
        input.tooLongRecordHeldLineFeed()) {
      sayOnStandardError("lines that end with LF alone make one record; try --lf");
    }
    return 1;
  }
  // The copy's notices, after the facts as after its summary.
  const CutCounts& counts = outcome.counts;
  if (counts.lineFeedsAsData != 0)
    sayOnStandardError(lineFeedsAsDataNotice(counts.lineFeedsAsData));
  if (counts.cutsSplittingCharacters != 0) {
    sayOnStandardError(splitCharactersNotice(static_cast<double>(counts.cutsSplittingCharacters),
                                             static_cast<double>(counts.firstSplittingCharacter)));
  }
  return written ? 0 : 1;
}

}  // namespace varnok
