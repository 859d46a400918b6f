// The control bytes that mean something to this program, by name: in the text
// the screen writes, in the records of a file and among the keys. A Ctrl+letter
// key gives the letter's code less 64.
#pragma once

#include <cstdint>

namespace varnok::bytes {

constexpr std::uint8_t ctrl(char letter) {
  return static_cast<std::uint8_t>(letter - '@');
}

inline constexpr std::uint8_t kNul = 0;
inline constexpr std::uint8_t kBreak = ctrl('C');  // Ctrl+C
inline constexpr std::uint8_t kBell = 7;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kLineFeed = 10;
inline constexpr std::uint8_t kHome = 11;  // the screen's cursor home; Ctrl+K among keys
inline constexpr std::uint8_t kFormFeed = 12;
inline constexpr std::uint8_t kCarriageReturn = 13;  // Enter among keys
inline constexpr std::uint8_t kEnter = kCarriageReturn;
inline constexpr std::uint8_t kEndOfData = 26;  // Ctrl+Z
inline constexpr std::uint8_t kEscape = 27;
inline constexpr std::uint8_t kCursorRight = 28;  // Ctrl+\ among keys
inline constexpr std::uint8_t kCursorLeft = 29;   // Ctrl+] among keys
inline constexpr std::uint8_t kCursorUp = 30;     // Ctrl+6 among keys
inline constexpr std::uint8_t kCursorDown = 31;   // Ctrl+minus among keys
inline constexpr std::uint8_t kDelete = 127;      // what most terminals send for Backspace

}  // namespace varnok::bytes
