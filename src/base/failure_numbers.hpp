// Every failure number the program knows, with the message the last-resort
// report shows for it. The constants name the numbers the program raises by
// what they mean here (two meanings may share a number); the table gives every
// number its text, once.
#pragma once

#include <cstdint>
#include <string_view>

namespace varnok {

namespace failures {
inline constexpr std::int16_t kRecordTooLong = 5;
inline constexpr std::int16_t kNotOnTheScreen = 5;  // a cursor place or colour it lacks
inline constexpr std::int16_t kOutOfMemory = 7;
inline constexpr std::int16_t kEmptyName = 52;
inline constexpr std::int16_t kFileNotOpen = 52;
inline constexpr std::int16_t kFileNotFound = 53;
inline constexpr std::int16_t kOutputIsInput = 55;
inline constexpr std::int16_t kDeviceIoError = 57;
inline constexpr std::int16_t kDiskFull = 61;
inline constexpr std::int16_t kInputPastEnd = 62;
inline constexpr std::int16_t kBadFileName = 64;
inline constexpr std::int16_t kTooManyFiles = 67;
inline constexpr std::int16_t kDeviceUnavailable = 68;
inline constexpr std::int16_t kPermissionDenied = 70;
inline constexpr std::int16_t kLockConflict = 70;  // another run holds the file
inline constexpr std::int16_t kNoAccess = 75;      // a read-only file, a folder
inline constexpr std::int16_t kPathNotFound = 76;
}  // namespace failures

struct FailureEntry {
  std::int16_t number;
  std::string_view text;
};

inline constexpr FailureEntry kFailureTable[] = {
    {5, "Illegal function call"},
    {failures::kOutOfMemory, "Out of memory"},
    {14, "Out of string space"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {52, "Bad file name or number"},
    {failures::kFileNotFound, "File not found"},
    {55, "File already open"},
    {failures::kDeviceIoError, "Device I/O error"},
    {failures::kDiskFull, "Disk full"},
    {failures::kInputPastEnd, "Input past end of file"},
    {failures::kBadFileName, "Bad file name"},
    {failures::kTooManyFiles, "Too many files"},
    {failures::kDeviceUnavailable, "Device unavailable"},
    {failures::kPermissionDenied, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {75, "Path/File access error"},
    {failures::kPathNotFound, "Path not found"},
};

inline constexpr std::string_view kUnprintableError = "Unprintable error";

// The message of a failure number; "Unprintable error" for one not in the table.
constexpr std::string_view failureText(std::int16_t number) {
  for (const FailureEntry& entry : kFailureTable) {
    if (entry.number == number) return entry.text;
  }
  return kUnprintableError;
}

// Every number the program raises has its text.
static_assert(failureText(failures::kRecordTooLong) != kUnprintableError &&
              failureText(failures::kNotOnTheScreen) != kUnprintableError &&
              failureText(failures::kOutOfMemory) != kUnprintableError &&
              failureText(failures::kEmptyName) != kUnprintableError &&
              failureText(failures::kFileNotOpen) != kUnprintableError &&
              failureText(failures::kFileNotFound) != kUnprintableError &&
              failureText(failures::kOutputIsInput) != kUnprintableError &&
              failureText(failures::kDeviceIoError) != kUnprintableError &&
              failureText(failures::kDiskFull) != kUnprintableError &&
              failureText(failures::kInputPastEnd) != kUnprintableError &&
              failureText(failures::kBadFileName) != kUnprintableError &&
              failureText(failures::kTooManyFiles) != kUnprintableError &&
              failureText(failures::kDeviceUnavailable) != kUnprintableError &&
              failureText(failures::kPermissionDenied) != kUnprintableError &&
              failureText(failures::kLockConflict) != kUnprintableError &&
              failureText(failures::kNoAccess) != kUnprintableError &&
              failureText(failures::kPathNotFound) != kUnprintableError);

}  // namespace varnok
