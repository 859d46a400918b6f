/*
 * Turns the words after the program's name into one CommandLine, or into a one-line statement of
 * what is wrong with them. parseCommandLine goes over the words once, setting options as they come
 * and gathering the rest as operands; only then does it judge combinations, the number of operands
 * and their values, in that order. The first fault found ends the work, so one message is given
 * even when several things are wrong. Nothing is opened or printed here. The mode is set just
 * before each return, so it tells the caller which of the other fields to use.
 */
#include "run/command_line.hpp"

#include "base/quoting.hpp"
#include "dialogue/conversions.hpp"

namespace varnok {

// The limit 32767 is written out here and in the messages below, while the checks use
// kMaxRecordLength and a 16-bit value; a new limit has to change all of them together.
const char* const kUsage =
    "Usage: varnok [--lf | --record-length N] [--utf8]\n"
    "       varnok [--summary] [--progress] [--lf | --record-length N] [--utf8]\n"
    "              INPUT OUTPUT BEGIN END\n"
    "       varnok --check [--lf | --record-length N] [--utf8] INPUT BEGIN END\n"
    "       varnok --profile [--lf | --record-length N] [--utf8] INPUT\n"
    "       varnok --help | --version\n"
    "\n"
    "Copies the text file INPUT to the separate file OUTPUT and removes the\n"
    "columns BEGIN to END (1 to 32767, counted from 1, END not below BEGIN) from\n"
    "every record at least END columns long; a column is a byte (with --utf8, a\n"
    "character). Every record is written with a carriage return and a line feed\n"
    "(with --lf, a line feed alone; with --record-length, nothing).\n"
    "\n"
    "Without arguments it asks for everything on a terminal of 80 x 25 (80 x 24\n"
    "without the key labels), or reads the answers from standard input when\n"
    "that is not a terminal; --lf, --record-length N or --utf8 alone (or\n"
    "together) asks the same and reads, cuts and writes by that rule.\n"
    "\n"
    "  -            as INPUT: standard input; as OUTPUT: standard output\n"
    "  --summary    write the records in, out and dropped to standard error\n"
    "  --progress   when standard error is a terminal, show the bytes read, the\n"
    "               share of the file, the rate and the time left on one line\n"
    "  --lf         LF text: a record ends at a line feed (a carriage return\n"
    "               right before it goes with it), every other byte is data\n"
    "  --record-length N\n"
    "               records of exactly N bytes (1 to 32767) with no line ends;\n"
    "               every byte is data, and the records are written without\n"
    "               line ends\n"
    "  --utf8       columns count UTF-8 characters, not bytes: a well-formed\n"
    "               sequence of 1 to 4 bytes is one column, any other byte one;\n"
    "               a cut never splits a character\n"
    "  --check      write no file: say what that copy would do, one fact a line\n"
    "               (records, records-cut, records-kept-whole, ...), standard\n"
    "               error and status as the copy's\n"
    "  --profile    write no file: read INPUT once and write what its columns\n"
    "               hold to standard output, a mark for each (9 digits, A\n"
    "               letters, X both, a blank for blanks, = one other byte,\n"
    "               . mixed), with the lengths, the line ends and the columns\n"
    "               that hold the same byte in every record\n"
    "  -h, --help   show this text\n"
    "  --version    show the version and the licence\n"
    "  --           end of options (for a file whose name starts with -)\n"
    "\n"
    "Exit status: 0 done, 1 a failure (one line on standard error), 2 a wrong\n"
    "command line, 128 + N after the signal N.\n";

// VARNOK_VERSION has to be a string literal, since it is joined with its neighbours at compile
// time.
const char* const kVersionText =
    "VARNOK " VARNOK_VERSION
    "\n"
    "Copyright (c) 2026 The VARNOK developers\n"
    "MIT License: free to use, copy, change and pass on, with this notice;\n"
    "no warranty. The full text is in share/doc/varnok/copyright where it is\n"
    "installed (under /usr/local, or /usr from its package), and in LICENSE\n"
    "with its source.\n";

namespace {

// Starts from a fresh CommandLine, so options and operands already gathered are dropped and a
// half-filled request never goes out with the message.
CommandLine wrong(std::string what) {
  CommandLine line;
  line.mode = CommandLine::Mode::wrong;
  line.wrong = std::move(what);
  return line;
}

// A column as a typed answer would give it; false when it is not a number.
bool column(const std::string& word, std::int16_t& value) {
  // On a failed conversion the value is left as it was; callers look at the result before they
  // read it.
  const IntegerConversion converted = convertInteger(word);
  if (converted.outcome != IntegerConversion::Outcome::value) return false;
  value = converted.value;
  return true;
}

constexpr std::string_view kRecordLength = "--record-length";

// The N of --record-length, in any number form a column takes; 0 when the word
// is not a number from 1 to the longest record.
int recordLength(const std::string& word) {
  std::int16_t value = 0;
  // The lower bound is tested before the cast to an unsigned type, so a negative number is never
  // converted. 0 is free to mean a refusal because the shortest record is 1 byte.
  if (!column(word, value) || value < 1 || static_cast<std::size_t>(value) > kMaxRecordLength) {
    return 0;
  }
  return value;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& words) {
  if (words.empty()) return CommandLine{};
  CommandLine line;
  std::vector<std::string> operands;
  bool options = true;
  for (std::size_t at = 0; at < words.size(); ++at) {
    const std::string& word = words[at];
    if (options &&
        (word == kRecordLength || word.rfind(std::string(kRecordLength) + "=", 0) == 0)) {
      // The condition above lets through only the bare word or the word with "=" after it, so a
      // longer word is sure to have its number after the "=". A word such as --record-lengths
      // falls through to the unknown options.
      const bool joined = word.size() > kRecordLength.size();
      // Has to come before the ++at below, which would otherwise read past the last word.
      if (!joined && at + 1 == words.size())
        return wrong("--record-length needs a number of bytes");
      // The separate form takes the next word whatever it looks like: in "--record-length --lf"
      // the word --lf is the number, and is refused as one.
      const std::string number = joined ? word.substr(kRecordLength.size() + 1) : words[++at];
      line.recordLength = recordLength(number);
      if (line.recordLength == 0) {
        return wrong("--record-length must be 1 - 32767, not " + quotedWord(number));
      }
    } else if (options && word == "--") {
      // From here every word is an operand, a second "--" included.
      options = false;
    } else if (options && (word == "--help" || word == "-h")) {
      // Words after this one are not looked at, but a fault before it has already been returned:
      // "--help --bad" shows the usage, "--bad --help" is an error.
      line.mode = CommandLine::Mode::help;
      return line;
    } else if (options && word == "--version") {
      line.mode = CommandLine::Mode::version;
      return line;
    } else if (options && word == "--summary") {
      line.summary = true;
    } else if (options && word == "--progress") {
      line.progress = true;
    } else if (options && word == "--lf") {
      line.lineEnds = LineEnds::lf;
    } else if (options && word == "--utf8") {
      line.columnUnit = ColumnUnit::character;
    } else if (options && (word == "--profile" || word == "--check")) {
      const auto asked =
          word == "--profile" ? CommandLine::Inspection::profile : CommandLine::Inspection::check;
      // The same option given twice passes; only the two different ones clash.
      if (line.inspection != CommandLine::Inspection::none && line.inspection != asked) {
        return wrong("--profile and --check do not go together");
      }
      line.inspection = asked;
    } else if (options && word.size() > 1 && word[0] == '-') {
      // A lone "-" is an operand, for a standard stream. A negative number such as -5 ends here as
      // an unknown option, unless "--" came before it.
      return wrong("unknown option " + quotedWord(word));
    } else {
      operands.push_back(word);
    }
  }
  // Tested after the loop, so that the order of the two options does not matter.
  if (line.recordLength != 0 && line.lineEnds == LineEnds::lf) {
    return wrong("--record-length and --lf do not go together");
  }
  // A record rule alone: the dialogue, reading and writing by that rule.
  const bool ruleGiven = line.recordLength != 0 || line.lineEnds == LineEnds::lf ||
                         line.columnUnit == ColumnUnit::character;
  // "--" alone gives no rule, and --summary or --progress asks for a copy; without operands these
  // go on to the missing operands below.
  if (operands.empty() && ruleGiven && !line.summary && !line.progress &&
      line.inspection == CommandLine::Inspection::none) {
    line.mode = CommandLine::Mode::dialogue;
    return line;
  }
  // --profile INPUT, --check INPUT BEGIN END, or the copy's four.
  const std::vector<std::string_view> wanted =
      line.inspection == CommandLine::Inspection::profile ? std::vector<std::string_view>{"INPUT"}
      : line.inspection == CommandLine::Inspection::check
          ? std::vector<std::string_view>{"INPUT", "BEGIN", "END"}
          : std::vector<std::string_view>{"INPUT", "OUTPUT", "BEGIN", "END"};
  if (line.inspection != CommandLine::Inspection::none && (line.summary || line.progress)) {
    return wrong("--profile and --check take neither --summary nor --progress");
  }
  if (operands.size() < wanted.size()) {
    std::string missing =
        operands.size() + 1 == wanted.size() ? "missing operand:" : "missing operands:";
    // The operands are taken in order, so those missing are the last names: --check with one
    // operand gives "missing operands: BEGIN END", a copy with three gives "missing operand: END".
    for (std::size_t i = operands.size(); i < wanted.size(); ++i) {
      missing.append(" ").append(wanted[i]);
    }
    return wrong(missing);
  }
  if (operands.size() > wanted.size()) {
    std::string all = "too many operands:";
    for (const std::string_view name : wanted) all.append(" ").append(name);
    return wrong(all);
  }
  // The count now matches the form exactly, which makes the fixed indexes from here on valid.
  line.inputName = operands[0];
  if (line.inputName.empty()) return wrong("an empty file name");
  if (line.inspection == CommandLine::Inspection::profile) {
    line.mode = CommandLine::Mode::profile;
    return line;
  }
  if (line.inspection == CommandLine::Inspection::none) {
    line.outputName = operands[1];
    // With OUTPUT taken out, BEGIN and END stand at 1 and 2 for a copy as for --check: {in, out,
    // 5, 9} becomes {in, 5, 9}.
    operands.erase(operands.begin() + 1);
    if (line.outputName.empty()) return wrong("an empty file name");
    // Compared as typed, as the dialogue does; the same file under another
    // name is refused when the output opens.
    if (line.inputName == line.outputName && line.inputName != "-") {
      // "-" for both names is let through, as it means two different streams.
      return wrong("the input and the output must be different names");
    }
  }
  // Records may be as long as kMaxRecordLength, and so may the columns
  // named here; the dialogue keeps to its 255.
  const auto isLongColumn = [](std::int16_t value) {
    return value >= 1 && static_cast<std::size_t>(value) <= kMaxRecordLength;
  };
  if (!column(operands[1], line.columns.beginColumn) || !isLongColumn(line.columns.beginColumn)) {
    return wrong("BEGIN must be 1 - 32767, not " + quotedWord(operands[1]));
  }
  // Needs BEGIN already stored by the step above. Equal columns are allowed, 5 and 5 being a cut
  // of one column; 10 and 9 are refused, with END named as the fault.
  if (!column(operands[2], line.columns.endColumn) || !isLongColumn(line.columns.endColumn) ||
      line.columns.endColumn < line.columns.beginColumn) {
    return wrong("END must be 1 - 32767 and not below BEGIN, not " + quotedWord(operands[2]));
  }
  if (line.inspection == CommandLine::Inspection::check) {
    line.mode = CommandLine::Mode::check;
    return line;
  }
  line.mode = CommandLine::Mode::copy;
  return line;
}

}  // namespace varnok
