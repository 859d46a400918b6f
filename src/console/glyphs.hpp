// Code page 437 as Unicode: the glyph a PC text screen shows for every byte.
#pragma once

#include <cstdint>
#include <string_view>

namespace varnok {

// The glyph of a byte, as UTF-8 and as a code point (0 and 32 are blanks).
std::string_view glyphUtf8(std::uint8_t byte);
char32_t glyphCodePoint(std::uint8_t byte);

}  // namespace varnok
