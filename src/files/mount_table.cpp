#include "files/mount_table.hpp"

#include <cstddef>
#include <utility>

namespace varnok {

namespace {

bool isOctal(char c) {
  return c >= '0' && c <= '7';
}

// A field of /proc/self/mountinfo as it was given: the kernel writes a blank,
// a tab, a newline and a backslash as "\ooo", their octal numbers, and
// nothing else so.
std::string octalUnescaped(std::string_view field) {
  std::string plain;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
        isOctal(field[i + 2]) && isOctal(field[i + 3])) {
      plain += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                 (field[i + 3] - '0'));
      i += 3;
    } else {
      plain += field[i];
    }
  }
  return plain;
}

// The paths of an overlay's option, as its words in the mount table give
// them (see octalUnescaped): the overlay puts a backslash before a ':', ','
// or backslash of a path, where it would part its options or layers, and the
// kernel writes that backslash in octal in turn. A ':' written in octal, or
// after such a backslash, belongs to the path; one written as it is parts two
// layers (none where `separator` is 0).
std::vector<std::string> overlayPaths(std::string_view option, char separator) {
  std::vector<std::string> paths(1);
  bool escaped = false;  // by the overlay's backslash
  for (std::size_t i = 0; i < option.size();) {
    char byte = option[i];
    bool written = true;  // as it is, not in octal
    if (byte == '\\' && i + 3 < option.size() && isOctal(option[i + 1]) && isOctal(option[i + 2]) &&
        isOctal(option[i + 3])) {
      byte = static_cast<char>((option[i + 1] - '0') * 64 + (option[i + 2] - '0') * 8 +
                               (option[i + 3] - '0'));
      written = false;
      i += 4;
    } else {
      ++i;
    }
    if (escaped) {
      paths.back() += byte;
      escaped = false;
    } else if (byte == '\\') {
      escaped = true;
    } else if (written && separator != 0 && byte == separator) {
      paths.emplace_back();
    } else {
      paths.back() += byte;
    }
  }
  return paths;
}

// No field of the table holds a blank, a newline or a comma as it is: the
// kernel writes them in octal.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string_view::npos;
       start = at + 1) {
    pieces.push_back(text.substr(start, at - start));
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace

std::optional<ViewMount> viewMountOf(std::string_view line) {
  const std::vector<std::string_view> words = split(line, ' ');
  std::size_t dash = 0;
  while (dash < words.size() && words[dash] != "-") ++dash;
  if (words.size() < 5 || dash + 3 >= words.size()) return std::nullopt;
  ViewMount view{octalUnescaped(words[4]), octalUnescaped(words[3]), {}};
  const std::string_view type = words[dash + 1];
  if (type == "fuse" || type.substr(0, 5) == "fuse.") {
    view.layers.push_back(octalUnescaped(words[dash + 2]));
    view.sameInodes = true;
    return view;
  }
  if (type != "overlay") return std::nullopt;
  std::vector<std::string> lower;
  for (std::string_view option : split(words[dash + 3], ',')) {
    if (option.substr(0, 9) == "upperdir=") {
      view.layers.push_back(overlayPaths(option.substr(9), 0).front());
    } else if (option.substr(0, 10) == "lowerdir+=") {
      lower.push_back(overlayPaths(option.substr(10), 0).front());
    } else if (option.substr(0, 9) == "lowerdir=") {
      // After "::" come the layers that only hold data, never shown by name.
      for (std::string& layer : overlayPaths(option.substr(9), ':')) {
        if (layer.empty()) break;
        lower.push_back(std::move(layer));
      }
    }
  }
  for (std::string& layer : lower) view.layers.push_back(std::move(layer));
  return view;
}

}  // namespace varnok
