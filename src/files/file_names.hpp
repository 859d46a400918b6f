// What a name means. A name typed in the dialogue is a device word or a path
// whose letters count without case: a component that does not exist as typed
// matches the directory entry equal to it without case (the first in byte
// order), and a backslash separates components as a slash does. A name the
// shell gave on the command line is already a Linux name, exact to the byte:
// it is taken as it is.
#pragma once

#include <string>
#include <string_view>

namespace varnok {

enum class Device { none, keyboard, screen, serial, printer, pipe };

// Which rules a name is read by: those of an answer typed in the dialogue, or
// those of a Linux name (any byte but NUL, `/` the only separator, letter case
// exact, no device words or drive letters).
enum class NameRules { typed, exact };

struct NameMeaning {
  Device device = Device::none;
  std::string path;  // the file or device node to open
  // Letter case counts as typed: no other spelling is looked for.
  bool exact = false;
};

// Raises 52 for an empty name; for a typed name also 64 for a forbidden
// character, 68 for a drive letter or a device that is not here.
NameMeaning interpretName(std::string_view name, NameRules rules = NameRules::typed);

// The path with each component matched without letter case where the typed
// spelling does not exist; with `lastAsTyped`, the folders only (an output
// name: a different file that differs only in case is never written over).
std::string resolveLetterCase(const std::string& path, bool lastAsTyped = false);

}  // namespace varnok
