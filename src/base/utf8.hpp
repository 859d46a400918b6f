// UTF-8 both ways: where a well-formed character starts and how long it is,
// the code point it stands for, and a code point's bytes. One rule for what a
// character is, shared by the columns that count characters (--utf8) and the
// screen that shows them.
#pragma once

#include <cstddef>
#include <string>

namespace varnok {

// The bytes of the well-formed UTF-8 character at the start of `bytes` (the
// `left` bytes there, one at least): 1 to 4, as the Unicode standard's table
// of well-formed sequences allows them (no overlong forms, no surrogates,
// nothing above U+10FFFF); 1 where no such sequence starts there.
inline std::size_t characterLength(const unsigned char* bytes, std::size_t left) {
  const unsigned lead = bytes[0];
  if (lead < 0xC2 || lead > 0xF4) return 1;
  const auto follows = [&](std::size_t at, unsigned low, unsigned high) {
    return at < left && bytes[at] >= low && bytes[at] <= high;
  };
  if (lead < 0xE0) return follows(1, 0x80, 0xBF) ? 2 : 1;
  if (lead < 0xF0) {
    const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned high = lead == 0xED ? 0x9F : 0xBF;
    return follows(1, low, high) && follows(2, 0x80, 0xBF) ? 3 : 1;
  }
  const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
  const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
  return follows(1, low, high) && follows(2, 0x80, 0xBF) && follows(3, 0x80, 0xBF) ? 4 : 1;
}

// The code point of a sequence of `length` bytes that characterLength found
// well-formed; with `length` 1, the byte itself.
inline char32_t codePointOf(const unsigned char* bytes, std::size_t length) {
  static constexpr unsigned kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t codePoint = bytes[0] & kLeadBits[length];
  for (std::size_t at = 1; at < length; ++at) codePoint = (codePoint << 6) | (bytes[at] & 0x3F);
  return codePoint;
}

// Appends the UTF-8 bytes of a code point up to U+10FFFF.
inline void appendUtf8(std::string& text, char32_t codePoint) {
  if (codePoint < 0x80) {
    text += static_cast<char>(codePoint);
    return;
  }
  char bytes[4];
  std::size_t count;
  if (codePoint < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (codePoint >> 6));
    count = 2;
  } else if (codePoint < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (codePoint >> 12));
    count = 3;
  } else {
    bytes[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    count = 4;
  }
  for (std::size_t at = 1; at < count; ++at) {
    bytes[at] = static_cast<char>(0x80 | ((codePoint >> (6 * (count - 1 - at))) & 0x3F));
  }
  text.append(bytes, count);
}

}  // namespace varnok
