// Random text for the tests of --utf8: ASCII and well-formed characters of two
// to four bytes mixed with the byte sequences that are not characters
// (continuation bytes alone, leads that begin none, overlong forms,
// surrogates, values above U+10FFFF, characters cut short), line ends, 0 and 26.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace varnok::testing {

// The UTF-8 bytes of `value`, written out by its bit patterns (at most
// U+10FFFF).
inline std::string utf8Of(std::uint32_t value) {
  std::string bytes;
  const auto put = [&](std::uint32_t byte) { bytes += static_cast<char>(byte); };
  if (value < 0x80) {
    put(value);
  } else if (value < 0x800) {
    put(0xC0 | value >> 6);
    put(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    put(0xE0 | value >> 12);
    put(0x80 | (value >> 6 & 0x3F));
    put(0x80 | (value & 0x3F));
  } else {
    put(0xF0 | value >> 18);
    put(0x80 | (value >> 12 & 0x3F));
    put(0x80 | (value >> 6 & 0x3F));
    put(0x80 | (value & 0x3F));
  }
  return bytes;
}

struct Utf8Mix {
  int lineEnds = 12;   // one piece in about this many is a line end (CR LF, CR or LF)
  int specials = 40;   // one in about this many a 0 or a 26; 0 for none
  int badBytes = 8;    // one in about this many is no character
  int characters = 3;  // one in about this many a character past ASCII
};

// One piece of text as `mix` draws it.
inline std::string randomUtf8Piece(std::mt19937& random, const Utf8Mix& mix) {
  const auto oneIn = [&](int n) {
    return n > 0 && std::uniform_int_distribution<int>(1, n)(random) == 1;
  };
  const auto in = [&](std::uint32_t low, std::uint32_t high) {
    return std::uniform_int_distribution<std::uint32_t>(low, high)(random);
  };
  const auto byte = [](std::uint32_t value) { return std::string(1, static_cast<char>(value)); };
  if (oneIn(mix.lineEnds)) {
    const char* const ends[] = {"\r\n", "\r\n", "\r", "\n"};
    return ends[in(0, 3)];
  }
  if (oneIn(mix.specials)) return byte(oneIn(2) ? 0 : 26);
  if (oneIn(mix.badBytes)) {
    switch (in(0, 8)) {
      case 0:
        return byte(in(0x80, 0xBF));  // a continuation byte alone
      case 1:
        return byte(in(0xC0, 0xC1)) + byte(in(0x80, 0xBF));  // overlong in two bytes
      case 2:
        return byte(in(0xF5, 0xFF)) + byte(in(0x80, 0xBF));  // leads of nothing
      case 3:
        return byte(0xE0) + byte(in(0x80, 0x9F)) + byte(in(0x80, 0xBF));  // overlong in three
      case 4:
        return byte(0xF0) + byte(in(0x80, 0x8F)) + byte(in(0x80, 0xBF)) + byte(in(0x80, 0xBF));
      case 5:
        return byte(0xED) + byte(in(0xA0, 0xBF)) + byte(in(0x80, 0xBF));  // a surrogate
      case 6:
        return byte(0xF4) + byte(in(0x90, 0xBF)) + byte(in(0x80, 0xBF)) + byte(in(0x80, 0xBF));
      default: {
        // A character cut short: its lead and fewer continuation bytes than it needs.
        const std::uint32_t lowest[] = {0x80, 0x800, 0x10000};
        const std::uint32_t highest[] = {0x7FF, 0xFFFF, 0x10FFFF};
        const std::uint32_t size = in(0, 2);
        const std::string whole = utf8Of(in(lowest[size], highest[size]));
        return whole.substr(0, in(1, static_cast<std::uint32_t>(whole.size()) - 1));
      }
    }
  }
  if (oneIn(mix.characters)) {
    std::uint32_t value = 0;
    switch (in(0, 3)) {
      case 0:
        value = in(0x80, 0x7FF);
        break;
      case 1:
        do value = in(0x800, 0xFFFF);
        while (value >= 0xD800 && value <= 0xDFFF);
        break;
      case 2:
        value = in(0x10000, 0x10FFFF);
        break;
      default: {
        // The edges of each size: the first and last values, and about the surrogates.
        const std::uint32_t edges[] = {0x80,   0x7FF,   0x800,   0xFFFF,  0xD7FF,
                                       0xE000, 0x10000, 0xFFFFF, 0x10FFFF};
        value = edges[in(0, 8)];
      }
    }
    return utf8Of(value);
  }
  return byte(in('a', 'z'));
}

// `pieces` pieces of text drawn by `mix`.
inline std::string randomUtf8Text(std::mt19937& random, std::size_t pieces, const Utf8Mix& mix) {
  std::string text;
  for (std::size_t i = 0; i < pieces; ++i) text += randomUtf8Piece(random, mix);
  return text;
}

}  // namespace varnok::testing
