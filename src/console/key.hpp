// A key as the line entry sees it: a character byte, or a named key that has no
// character code. Front ends turn what the keyboard sends into these.
#pragma once

#include <cstdint>

namespace varnok {

enum class KeyName : std::uint8_t {
  character,  // `byte` holds the character code
  left,
  right,
  up,
  down,
  home,
  end,
  pageUp,
  pageDown,
  insert,
  del,
  ctrlLeft,
  ctrlRight,
  ctrlHome,
  ctrlEnd,
  ctrlPageUp,
  ctrlPageDown,
  ctrlUp,
  ctrlDown,
  shiftTab,
  function,          // F1-F12; `byte` holds the number
  modifiedFunction,  // Shift, Ctrl or Alt with F1-F12; `byte` holds the number
  altCharacter,      // Alt with a letter or digit; `byte` holds it
  altBackspace,
  other,  // anything else a terminal can send
};

struct Key {
  KeyName name = KeyName::character;
  std::uint8_t byte = 0;

  static constexpr Key character(std::uint8_t b) { return Key{KeyName::character, b}; }
  static constexpr Key named(KeyName n, std::uint8_t b = 0) { return Key{n, b}; }
  friend constexpr bool operator==(const Key&, const Key&) = default;
};

}  // namespace varnok
