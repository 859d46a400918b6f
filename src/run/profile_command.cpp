// --profile INPUT: the input read once by the copy's record rule, and the
// picture of its columns written to standard output, after the whole input
// is read; a failure instead is one line on standard error, as the copy
// words it, and no picture.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "base/failure.hpp"
#include "base/signals.hpp"
#include "base/write_all.hpp"
#include "files/sequential_file.hpp"
#include "processing/column_profile.hpp"
#include "processing/profile_loop.hpp"
#include "processing/profile_report.hpp"
#include "run/command_input.hpp"
#include "run/inspection.hpp"
#include "run/messages.hpp"

namespace varnok {

namespace {

void reportInputFailure(const CommandLine& line, const Failure& failure,
                        const SequentialFile& input) {
  sayOnStandardError(failureLine(failure), NamedFile{line.inputName, "standard input"});
  // As after a copy: a record too long that held 10s is most likely a file
  // of lines ended by 10 alone.
  if (failure.failureNumber == failures::kRecordTooLong && line.lineEnds != LineEnds::lf &&
      line.recordLength == 0 && input.tooLongRecordHeldLineFeed()) {
    sayOnStandardError("lines that end with LF alone make one record; try --lf");
  }
}

void closeQuietly(SequentialFile& input) {
  try {
    input.close();
  } catch (const Failure&) {
  } catch (const Interruption&) {
  }
}

}  // namespace

int runProfile(const CommandLine& line, ClosedStreams closed) {
  const CopyRules rules = copyRulesOf(line);
  const LineEnds ends = rules.framing.filesLineEnds();
  SequentialFile input;
  ColumnProfile profile(rules);
  try {
    atStage(Stage::openInput, [&] { openInputOf(line, input, ends); });
    atStage(Stage::readRecord, [&] { profileRecords(input, profile, rules.framing); });
    atStage(Stage::closeAll, [&] { input.close(); });
  } catch (const Failure& failure) {
    reportInputFailure(line, failure, input);
    closeQuietly(input);
    return 1;
  } catch (const Interruption& interruption) {
    closeQuietly(input);
    return statusAfterSignal(interruption.signalNumber);
  }
  if (closed.includes(STDOUT_FILENO)) {
    sayOnStandardError("the profile could not be written: standard output is closed");
    return 1;
  }
  const int error = writeAllText(STDOUT_FILENO, profileReport(profile.picture()));
  // A reader that went away, as for the copy: the filter's end, without a word.
  if (error == EPIPE) return statusAfterSignal(SIGPIPE);
  if (error != 0) {
    sayOnStandardError(std::string("the profile could not be written: ") + std::strerror(error));
    return 1;
  }
  return 0;
}

}  // namespace varnok
