// The one record of run state, and the services of run control that the
// dialogue and the record processing call. Run control owns both; the phases
// see them through this header so that nothing below points back at run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/stages.hpp"
#include "console/text_console.hpp"
#include "files/own_streams.hpp"
#include "files/sequential_file.hpp"

namespace varnok {

enum class DisplayKind { colour, monochrome };

struct DisplayProfile {
  Colours titleColours;
  Colours startColours;
  Colours normalColours;
  Colours highlightColours;
};

DisplayProfile profileFor(DisplayKind kind);

// 1-based, inclusive; after the dialogue 1 <= beginColumn <= endColumn <= 255.
struct ColumnRange {
  std::int16_t beginColumn = 0;
  std::int16_t endColumn = 0;
};

// The rules an answer must keep, for the dialogue and the command line alike.
inline constexpr bool isColumn(std::int16_t column) {
  return column >= 1 && column <= 255;
}
inline constexpr bool isColumnRange(ColumnRange columns) {
  return isColumn(columns.beginColumn) && isColumn(columns.endColumn) &&
         columns.beginColumn <= columns.endColumn;
}

// The two choices every copy is built from, each independent of the other.
// How records are framed: ended by line ends, LF text only from the command
// line's --lf (the dialogue keeps the default); or, from the command line's
// --record-length, records of recordLength bytes with no line ends, read and
// written so (every byte data).
struct RecordFraming {
  LineEnds lineEnds = LineEnds::crOrCrLf;
  int recordLength = 0;  // 0 for records that end at line ends
  // How the files read and write: for fixed-length records every byte is data.
  LineEnds filesLineEnds() const { return recordLength != 0 ? LineEnds::lf : lineEnds; }
};
// What the columns count: bytes (every byte one column), or, from --utf8,
// UTF-8 characters (column_units.hpp says what one is).
enum class ColumnUnit { byte, character };

// Both choices, as the command line gives them to a copy or to the dialogue.
struct CopyRules {
  RecordFraming framing;
  ColumnUnit columnUnit = ColumnUnit::byte;
};

inline constexpr std::string_view kBlankLine =
    "                                                                               ";
static_assert(kBlankLine.size() == 79);

struct RunState {
  // Kept for the name asked again after a failed open of the other file.
  std::string inputFileName;
  std::string outputFileName;
  ColumnRange columns;
  bool viewEnabled = false;
  // The copy's two choices: how the records of both files are framed, and
  // what their columns count.
  RecordFraming framing;
  ColumnUnit columnUnit = ColumnUnit::byte;
  SequentialFile inputFile;
  SequentialFile outputFile;
  // What the output may not be besides the input, as program start found it.
  OwnStreams ownStreams;
  // Doubles, because the screen shows them in a double's number format (up to
  // 16 digits, then an exponent: 10^16 records read 1D+16), and whole counts
  // raised by 1.0 stay exact far beyond any file (up to 2^53).
  double recordsIn = 0.0;
  double recordsOut = 0.0;
  // Of the records written, those the batch copy took a block at a time, its
  // fast path: what a test of the record loop sees it take.
  double recordsTakenAtOnce = 0.0;
  // Read by default (13 ends a record): the 10s the records held as data,
  // which --lf would have taken for line ends.
  std::uint64_t lineFeedsInData = 0;
  // Where the columns are bytes: the records whose cut split a UTF-8
  // character, and the number of the first (from 1), which --utf8 would have
  // cut whole.
  double recordsSplittingCharacters = 0.0;
  double firstSplittingRecord = 0.0;
};

// What run control does for the phases. endProgram and restartRun do their
// closing and then leave the phase by an exception of their own.
class RunServices {
 public:
  virtual ~RunServices() = default;
  [[noreturn]] virtual void endProgram() = 0;
  // `questionStage` is the stage under which a failure of the closing is reported.
  [[noreturn]] virtual void restartRun(Stage questionStage) = 0;
  virtual void closeAll() = 0;
  virtual void clearWorkArea() = 0;
  // The devices KYBD: and SCRN: reach the console through this.
  virtual ConsoleDevice* consoleDevice() = 0;
};

inline DisplayProfile profileFor(DisplayKind kind) {
  if (kind == DisplayKind::monochrome) return DisplayProfile{{15, 0}, {7, 0}, {10, 0}, {0, 10}};
  return DisplayProfile{{15, 0}, {7, 0}, {7, 0}, {0, 7}};
}

}  // namespace varnok
