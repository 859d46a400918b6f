// The program's own lines on standard error, for the user or the script that
// started it: "varnok: ", the file the line is about when there is one, and
// what there is to say. Every such line is written here.
#pragma once

#include <optional>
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

}  // namespace varnok
