// The line editor fed arbitrary keys from an arbitrary place on the screen: the
// line never passes 255 bytes and the screen model stays consistent.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/failure.hpp"
#include "console/text_console.hpp"
#include "dialogue/line_entry.hpp"
#include "support/scripted_front_end.hpp"

namespace {

using varnok::Key;
using varnok::KeyName;

// Bytes below 0xE0 are characters (Ctrl+C kept for the end of the input),
// the rest name keys.
Key keyOf(std::uint8_t byte) {
  if (byte < 0xE0) return Key::character(byte == 3 ? 'c' : byte);
  static constexpr KeyName kNames[] = {
      KeyName::left,         KeyName::right,        KeyName::up,
      KeyName::down,         KeyName::home,         KeyName::end,
      KeyName::pageUp,       KeyName::pageDown,     KeyName::insert,
      KeyName::del,          KeyName::ctrlLeft,     KeyName::ctrlRight,
      KeyName::ctrlHome,     KeyName::ctrlEnd,      KeyName::ctrlPageUp,
      KeyName::ctrlPageDown, KeyName::ctrlUp,       KeyName::ctrlDown,
      KeyName::shiftTab,     KeyName::function,     KeyName::modifiedFunction,
      KeyName::altCharacter, KeyName::altBackspace, KeyName::other};
  return Key::named(kNames[(byte - 0xE0) % (sizeof kNames / sizeof kNames[0])], 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  varnok::testing::ScriptedFrontEnd keys;
  for (std::size_t at = 2; at < size; ++at) keys.press(keyOf(data[at]));
  varnok::TextConsole console(keys);
  console.placeCursor(data[0] % 25 + 1, data[1] % 80 + 1);
  for (;;) {
    try {
      const std::string line = varnok::editLine(console);
      if (line.size() > varnok::kMaxEntryLength) __builtin_trap();
    } catch (const varnok::Interruption&) {
      break;
    }
    if (console.screen().cursorRow() < 1 || console.screen().cursorRow() > 25 ||
        console.screen().cursorColumn() < 1 || console.screen().cursorColumn() > 81) {
      __builtin_trap();
    }
  }
  return 0;
}
