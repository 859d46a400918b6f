/*
 * Splits one character off the front of a byte string and picks the code point for its cell, by
 * its width.
 */
#include "console/shown_characters.hpp"

#include "base/utf8.hpp"
#include "console/character_widths.hpp"

namespace varnok {

ShownCharacter shownCharacter(std::string_view bytes) {
  const auto* const at = reinterpret_cast<const unsigned char*>(bytes.data());
  if (at[0] < 0x80) return {1, 0};
  const std::size_t length = characterLength(at, bytes.size());
  // A byte from 0x80 up that stands alone is malformed; taking just it lets the next call start at
  // the following byte.
  if (length == 1) return {1, standIns::kNotShown};
  const char32_t codePoint = codePointOf(at, length);
  switch (characterWidth(codePoint)) {
    case 1:
      return {length, codePoint};
    case 2:
      return {length, standIns::kWide};
    case 0:
      return {length, standIns::kNoWidth};
    default:
      return {length, standIns::kNotShown};
  }
}

}  // namespace varnok
