// Code page 437 as Unicode: the glyph a PC text screen shows for every byte.
#pragma once

#include <cstdint>

namespace varnok {

// The glyph of a byte, as a code point (0 and 32 are blanks).
char32_t glyphCodePoint(std::uint8_t byte);

}  // namespace varnok
