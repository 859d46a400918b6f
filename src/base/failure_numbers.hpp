// Every failure number the program knows, in one table: what each means here,
// the dialogue's text for it (the last-resort report shows it) and the command
// line's words for it (the README's table, "When something fails"). Two
// meanings may share a number, and then its text.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string_view>

namespace varnok {

// What the program raises a failure for.
enum class FailureMeaning : std::uint8_t {
  recordTooLong,
  notOnTheScreen,  // a cursor place or colour the screen lacks
  outOfMemory,
  emptyName,
  fileNotOpen,
  fileNotFound,
  outputIsInput,  // or one of the program's own streams (Failure::ownStream)
  // An output on another mount that holds what the input begins with, where
  // the mounts cannot show that the two are different files.
  outputMayBeInput,
  deviceIoError,
  diskFull,
  inputPastEnd,
  badFileName,
  tooManyFiles,
  deviceUnavailable,
  permissionDenied,
  readOnlyFileSystem,
  lockConflict,  // another run holds the file
  accessDenied,  // the system's permission denied: a file the user may not read or write
  folder,        // a folder where a file is wanted
  noAccess,      // a file the system will not have opened so (EPERM)
  pathNotFound,
  textOnly,  // a number the program knows only to show its text
};

struct FailureRow {
  std::int16_t number;
  FailureMeaning meaning;
  std::string_view text;  // the dialogue's
  // The command line's, after the file's name; none where it never takes the
  // row (it would show the text).
  std::string_view words;
  // Where the number alone does not tell the meaning: the errno that a failure
  // of this meaning carries (Failure::systemError), and others of its number do not.
  int systemError = 0;
};

// The command line takes a number's row by the errno where a row asks for one,
// otherwise the first row of the number: the meanings it is not meant to meet
// (a place off the screen, a file used while not open: faults of the program
// itself) come after.
namespace failure_table {
using enum FailureMeaning;
// clang-format off
inline constexpr FailureRow kRows[] = {
  //   meaning here        the dialogue's text        the command line's words
  {5,  recordTooLong,     "Illegal function call",   "a record longer than 32767 bytes"},
  {5,  notOnTheScreen,    "Illegal function call",   {}},
  {7,  outOfMemory,       "Out of memory",           "out of memory"},
  {14, textOnly,          "Out of string space",     {}},
  {24, textOnly,          "Device timeout",          {}},
  {25, textOnly,          "Device fault",            {}},
  {27, textOnly,          "Out of paper",            {}},
  {52, emptyName,         "Bad file name or number", "an empty name"},
  {52, fileNotOpen,       "Bad file name or number", {}},
  {53, fileNotFound,      "File not found",          "file not found"},
  {55, outputIsInput,     "File already open",       "is the input file"},
  {55, outputMayBeInput,  "File already open",       "holds the input's first bytes, so it may be the input seen "
                                                     "through another mount; remove it, or write to standard "
                                                     "output", EXDEV},
  {57, deviceIoError,     "Device I/O error",        "device I/O error"},
  {61, diskFull,          "Disk full",               "disk full, or the file size limit reached"},
  {62, inputPastEnd,      "Input past end of file",  "input past end of file"},
  {64, badFileName,       "Bad file name",           "bad file name"},
  {67, tooManyFiles,      "Too many files",          "too many files"},
  {68, deviceUnavailable, "Device unavailable",      "device unavailable"},
  {70, lockConflict,      "Permission denied",       "locked by another program", EWOULDBLOCK},
  {70, readOnlyFileSystem, "Permission denied",      "read-only file system", EROFS},
  {70, permissionDenied,  "Permission denied",       "permission denied"},
  {71, textOnly,          "Disk not ready",          {}},
  {72, textOnly,          "Disk-media error",        {}},
  {75, accessDenied,      "Path/File access error",  "permission denied", EACCES},
  {75, folder,            "Path/File access error",  "is a folder", EISDIR},
  {75, noAccess,          "Path/File access error",  "no access"},
  {76, pathNotFound,      "Path not found",          "path not found"},
};
// clang-format on
}  // namespace failure_table

inline constexpr std::string_view kUnprintableError = "Unprintable error";

// The row of a failure number and errno (see the table); for a number the
// program does not know, one that shows "Unprintable error".
constexpr FailureRow failureRow(std::int16_t number, int systemError = 0) {
  FailureRow taken{number, FailureMeaning::textOnly, kUnprintableError, {}};
  bool found = false;
  for (const FailureRow& row : failure_table::kRows) {
    if (row.number != number) continue;
    if (row.systemError != 0 && row.systemError == systemError) return row;
    if (!found && row.systemError == 0) {
      taken = row;
      found = true;
    }
  }
  return taken;
}

// The message of a failure number; "Unprintable error" for one not in the table.
constexpr std::string_view failureText(std::int16_t number) {
  return failureRow(number).text;
}

// The number of a meaning; a meaning without a row does not compile.
consteval std::int16_t numberOf(FailureMeaning meaning) {
  for (const FailureRow& row : failure_table::kRows) {
    if (row.meaning == meaning) return row.number;
  }
  throw "a meaning without a row in the failure table";
}

// Every meaning has one row; every number one text, and words in the row the
// command line takes for it (but for a number known only for its text).
constexpr bool failureTableHolds() {
  for (int m = 0; m < static_cast<int>(FailureMeaning::textOnly); ++m) {
    int rows = 0;
    for (const FailureRow& row : failure_table::kRows)
      rows += row.meaning == static_cast<FailureMeaning>(m);
    if (rows != 1) return false;
  }
  for (const FailureRow& row : failure_table::kRows) {
    const FailureRow taken = failureRow(row.number, row.systemError);
    if (row.text.empty() || row.text != taken.text) return false;
    if (taken.words.empty() && taken.meaning != FailureMeaning::textOnly) return false;
  }
  return true;
}
static_assert(failureTableHolds());

// The numbers the program raises, by what they mean.
namespace failures {
inline constexpr std::int16_t kRecordTooLong = numberOf(FailureMeaning::recordTooLong);
inline constexpr std::int16_t kNotOnTheScreen = numberOf(FailureMeaning::notOnTheScreen);
inline constexpr std::int16_t kOutOfMemory = numberOf(FailureMeaning::outOfMemory);
inline constexpr std::int16_t kEmptyName = numberOf(FailureMeaning::emptyName);
inline constexpr std::int16_t kFileNotOpen = numberOf(FailureMeaning::fileNotOpen);
inline constexpr std::int16_t kFileNotFound = numberOf(FailureMeaning::fileNotFound);
inline constexpr std::int16_t kOutputIsInput = numberOf(FailureMeaning::outputIsInput);
inline constexpr std::int16_t kOutputMayBeInput = numberOf(FailureMeaning::outputMayBeInput);
inline constexpr std::int16_t kDeviceIoError = numberOf(FailureMeaning::deviceIoError);
inline constexpr std::int16_t kDiskFull = numberOf(FailureMeaning::diskFull);
inline constexpr std::int16_t kInputPastEnd = numberOf(FailureMeaning::inputPastEnd);
inline constexpr std::int16_t kBadFileName = numberOf(FailureMeaning::badFileName);
inline constexpr std::int16_t kTooManyFiles = numberOf(FailureMeaning::tooManyFiles);
inline constexpr std::int16_t kDeviceUnavailable = numberOf(FailureMeaning::deviceUnavailable);
inline constexpr std::int16_t kPermissionDenied = numberOf(FailureMeaning::permissionDenied);
inline constexpr std::int16_t kLockConflict = numberOf(FailureMeaning::lockConflict);
inline constexpr std::int16_t kAccessDenied = numberOf(FailureMeaning::accessDenied);
inline constexpr std::int16_t kNoAccess = numberOf(FailureMeaning::noAccess);
inline constexpr std::int16_t kPathNotFound = numberOf(FailureMeaning::pathNotFound);
}  // namespace failures

}  // namespace varnok
