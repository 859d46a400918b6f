// The program's own lines on standard error, for the user or the script that
// started it: "varnok: ", the file the line is about when there is one, and
// what there is to say. Every such line is written here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnok {

// A file as the command line named it: "-" is the standard stream `dash`
// names ("standard input"); any other name is shown as messages show words
// (base/quoting), in quotes where the shell would need them.
struct NamedFile {
  std::string_view name;
  std::string_view dash;
};

// "varnok: ", the file's name and ": " when one is given, `text` (which may go
// on into a second line) and the line end, in one write where the system
// takes it at once.
void sayOnStandardError(std::string_view text, std::optional<NamedFile> about = std::nullopt);

struct Failure;
// What failed and its number, "(error N)" after the words, as every way of
// reading or copying says it.
std::string failureLine(const Failure& failure);

// After a copy read by default (13 ends a record) whose records held `count`
// 10s as data: most likely lines ended by 10 alone. The words for standard
// error and for the dialogue's screen alike.
std::string lineFeedsAsDataNotice(std::uint64_t count);

// After a copy by bytes in which the cut split a UTF-8 character in `records`
// records, the first of them record `first`.
std::string splitCharactersNotice(double records, double first);

}  // namespace varnok
