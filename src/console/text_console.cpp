/*
 * Rings the bells the screen has counted but the front end has not sounded, and reduces keys to
 * character codes.
 */
#include "console/text_console.hpp"

namespace varnok {

void TextConsole::ringBells() {
  // With 3 rung and a count of 5 it rings twice and ends level, so no bell repeats.
  for (; bellsRung_ < screen_.bellCount(); ++bellsRung_) frontEnd_.bell();
}

std::uint8_t TextConsole::readKey(bool asData) {
  for (;;) {
    const Key key = asData ? frontEnd_.waitForDataKey(screen_) : frontEnd_.waitForKey(screen_);
    switch (key.name) {
      case KeyName::character:
        return key.byte;
      case KeyName::ctrlUp:
      case KeyName::ctrlDown:
      case KeyName::altBackspace:
      case KeyName::other:
        continue;  // rare combinations without a code of their own
      default:
        return 0;
    }
  }
}

}  // namespace varnok
