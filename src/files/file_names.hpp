// What a typed name means: a device word, or a path on this system. Letters
// count without case: a component that does not exist as typed matches the
// directory entry equal to it without case (the first in byte order). A
// backslash separates components as a slash does.
#pragma once

#include <string>
#include <string_view>

namespace varnok {

enum class Device { none, keyboard, screen, serial, printer, pipe };

struct NameMeaning {
  Device device = Device::none;
  std::string path;  // the file or device node to open
};

// Raises 52 for an empty name, 64 for a forbidden character, 68 for a drive
// letter or a device that is not here.
NameMeaning interpretName(std::string_view typed);

// The path with each component matched without letter case where the typed
// spelling does not exist; with `lastAsTyped`, the folders only (an output
// name: a different file that differs only in case is never written over).
std::string resolveLetterCase(const std::string& path, bool lastAsTyped = false);

}  // namespace varnok
