// The screen model's writing on arbitrary bytes from arbitrary cursor places:
// the cursor and every cell stay in range, whatever is written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/screen.hpp"

// Each step of the input is a row byte, a column byte, a control byte and up to 199 bytes of text;
// one screen takes all the steps, so a write meets what earlier ones left.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  varnok::Screen console;
  std::size_t at = 0;
  while (at + 3 <= size) {
    const int row = data[at] % 25 + 1;
    const int column = data[at + 1] % 80 + 1;
    const std::uint8_t control = data[at + 2];
    at += 3;
    const std::size_t length = std::min<std::size_t>(control % 200, size - at);
    const std::string_view text(reinterpret_cast<const char*>(data + at), length);
    at += length;
    console.placeCursor(row, column);
    // The control byte gives the length too: 0xC5, which is 197, writes up to 197 bytes with
    // writeCharacters.
    if ((control & 0xC0) == 0xC0) {
      console.writeCharacters(text);
    } else if (control & 0x80) {
      console.writeEntryText(text);
    } else {
      console.writeText(text, (control & 0x40) != 0);
    }
    // Column 81 is allowed: one past the last cell.
    if (console.cursorRow() < 1 || console.cursorRow() > 25 || console.cursorColumn() < 1 ||
        console.cursorColumn() > 81) {
      __builtin_trap();
    }
  }
  for (int row = 1; row <= 25; ++row) {
    if (console.rowText(row).size() > 80 * 4) __builtin_trap();
  }
  return 0;
}
