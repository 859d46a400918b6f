// A record's characters as the viewer shows them under --utf8: one to a cell,
// so that a record's column N stands under the ruler's column N. What cannot
// stand in one cell of the screen shows as a stand-in glyph in its one cell.
#pragma once

#include <cstddef>
#include <string_view>

namespace varnok {

namespace standIns {
// A wide East Asian character, which takes two cells of a terminal.
inline constexpr char32_t kWide = U'\u25A1';  // □
// A combining mark or another character of no width: the usual placeholder
// of a combining mark.
inline constexpr char32_t kNoWidth = U'\u25CC';  // ◌
// A control (C1), a line or paragraph separator, a code point not assigned,
// or a byte that is not part of a well-formed sequence: the replacement
// character.
inline constexpr char32_t kNotShown = U'\uFFFD';  // �
}  // namespace standIns

struct ShownCharacter {
  std::size_t length = 1;  // the record's bytes it takes, 1 to 4
  // What its cell shows; 0 for a byte below 128, which shows as the byte
  // does where it does not act (a C0 control as its code page 437 glyph).
  char32_t codePoint = 0;
};

// The character at the start of `bytes` (one byte at least) and what its cell
// shows.
ShownCharacter shownCharacter(std::string_view bytes);

}  // namespace varnok
