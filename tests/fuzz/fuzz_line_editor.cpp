// The line editor fed arbitrary keys from an arbitrary place on the screen: the
// line never passes 255 bytes and the screen model stays consistent.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/failure.hpp"
#include "console/front_end.hpp"
#include "console/text_console.hpp"
#include "dialogue/line_entry.hpp"

namespace {

using varnok::Key;
using varnok::KeyName;

class FuzzKeys : public varnok::FrontEnd {
 public:
  FuzzKeys(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t equipmentByte() const override { return 0x20; }
  Key waitForKey(const varnok::TextConsole&) override {
    if (at_ >= size_) throw varnok::Interruption{varnok::Interruption::Cause::inputEnded};
    const std::uint8_t byte = data_[at_++];
    if (byte < 0xE0) return Key::character(byte == 3 ? 'c' : byte);  // keep Ctrl+C for the end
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
  void poll(const varnok::TextConsole&) override {}
  void discardTypedAhead() override {}
  void bell() override {}
  void silenceBell() override {}
  void pauseBriefly() override {}
  bool isConsole() const override { return false; }
  void finish(const varnok::TextConsole&) override {}

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  FuzzKeys keys(data + 2, size - 2);
  varnok::TextConsole console(keys);
  console.placeCursor(data[0] % 25 + 1, data[1] % 80 + 1);
  for (;;) {
    try {
      const std::string line = varnok::editLine(console);
      if (line.size() > varnok::kMaxEntryLength) __builtin_trap();
    } catch (const varnok::Interruption&) {
      break;
    }
    if (console.cursorRow() < 1 || console.cursorRow() > 25 || console.cursorColumn() < 1 ||
        console.cursorColumn() > 81) {
      __builtin_trap();
    }
  }
  return 0;
}
