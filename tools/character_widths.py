#!/usr/bin/env python3
"""Writes src/console/character_widths.cpp: the cells a terminal gives each
code point, from the Unicode data of this Python (unicodedata), by the rules
the GNU C library's wcwidth follows in a UTF-8 locale, so that the screen model
and the terminal's curses count the same cells.

    tools/character_widths.py > src/console/character_widths.cpp

The table holds the code points whose width is not 1, as ranges.
"""
import sys
import unicodedata

# Of the format characters, those that print (the C library gives them 1).
PRINTING_FORMAT = {0x00AD} | set(range(0x0600, 0x0606)) | {
    0x06DD, 0x070F, 0x0890, 0x0891, 0x08E2, 0x110BD, 0x110CD}


def width(code):
    if code < 0x20 or 0x7F <= code < 0xA0:
        return -1
    category = unicodedata.category(chr(code))
    if category in ("Cn", "Cs", "Zl", "Zp"):
        return -1
    if category in ("Mn", "Me", "Cf") and code not in PRINTING_FORMAT:
        return 0
    # The Hangul vowels and final consonants that join the syllable before.
    if 0x1160 <= code <= 0x11FF or 0xD7B0 <= code <= 0xD7FF:
        return 0
    if unicodedata.east_asian_width(chr(code)) in ("W", "F"):
        return 2
    # The CJK blocks are wide throughout, but for one half-width space.
    if 0x2E80 <= code <= 0xA4CF and code != 0x303F:
        return 2
    return 1


def ranges():
    found = []
    start = 0
    current = width(0)
    for code in range(1, 0x110001):
        next_width = width(code) if code < 0x110000 else None
        if next_width != current:
            if current != 1:
                found.append((start, code - 1, current))
            start = code
            current = next_width
    return found


def main():
    table = ranges()
    out = sys.stdout
    out.write(f"""\
// Written by tools/character_widths.py from Unicode {unicodedata.unidata_version}: do not edit.
#include "console/character_widths.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace varnok {{

namespace {{
struct WidthRange {{
  char32_t first;
  char32_t last;
  std::int8_t width;
}};

// Every code point not in a range is 1 cell wide.
// clang-format off
constexpr WidthRange kRanges[] = {{
""")
    for at in range(0, len(table), 3):
        row = " ".join(f"{{0x{first:05X}, 0x{last:05X}, {w}}}," for first, last, w in table[at:at + 3])
        out.write("    " + row + "\n")
    out.write("""\
};
// clang-format on
}  // namespace

int characterWidth(char32_t codePoint) {
  const auto* const found =
      std::upper_bound(std::begin(kRanges), std::end(kRanges), codePoint,
                       [](char32_t code, const WidthRange& range) { return code < range.first; });
  if (found == std::begin(kRanges)) return 1;
  const WidthRange& range = *(found - 1);
  return codePoint <= range.last ? range.width : 1;
}

}  // namespace varnok
""")


main()
