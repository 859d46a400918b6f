// A test-only program around the real full-screen front end: row 1 shows the
// colour pairs the program uses, row 2 some glyph bytes, row 4 the last key by
// name. "q" ends it.
#include <string>

#include "base/failure.hpp"
#include "base/signals.hpp"
#include "console/terminal/curses_front_end.hpp"
#include "console/text_console.hpp"

namespace {

// Turns a key into the text shown on row 4. Plain characters come out as their byte's number, so
// that a space or a control byte can still be read: 'q' gives "char 113". For function keys the
// byte is the number after the F.
std::string nameOf(varnok::Key key) {
  using varnok::KeyName;
  switch (key.name) {
    case KeyName::character:
      return "char " + std::to_string(key.byte);
    case KeyName::left:
      return "left";
    case KeyName::right:
      return "right";
    case KeyName::up:
      return "up";
    case KeyName::down:
      return "down";
    case KeyName::home:
      return "home";
    case KeyName::end:
      return "end";
    case KeyName::pageUp:
      return "pageUp";
    case KeyName::pageDown:
      return "pageDown";
    case KeyName::insert:
      return "insert";
    case KeyName::del:
      return "del";
    case KeyName::ctrlLeft:
      return "ctrlLeft";
    case KeyName::ctrlRight:
      return "ctrlRight";
    case KeyName::ctrlHome:
      return "ctrlHome";
    case KeyName::ctrlEnd:
      return "ctrlEnd";
    case KeyName::ctrlPageUp:
      return "ctrlPageUp";
    case KeyName::ctrlPageDown:
      return "ctrlPageDown";
    case KeyName::ctrlUp:
      return "ctrlUp";
    case KeyName::ctrlDown:
      return "ctrlDown";
    case KeyName::shiftTab:
      return "shiftTab";
    case KeyName::function:
      return "F" + std::to_string(key.byte);
    case KeyName::modifiedFunction:
      return "modified F" + std::to_string(key.byte);
    case KeyName::altCharacter:
      return std::string("alt ") + static_cast<char>(key.byte);
    case KeyName::altBackspace:
      return "altBackspace";
    case KeyName::other:
      return "other";
  }
  // Reached only if the name is none of the values listed above.
  return "?";
}

}  // namespace

int main() {
  varnok::installSignalFlags();
  std::string whyNot;
  auto frontEnd = varnok::makeCursesFrontEnd(stdout, false, whyNot);
  if (!frontEnd) return 2;
  varnok::TextConsole console(*frontEnd);
  const int pairs[5][2] = {{15, 0}, {7, 0}, {0, 7}, {10, 0}, {0, 10}};
  // The samples start at columns 1, 5, 9, 13 and 17, two cells each with two between them.
  for (int i = 0; i < 5; ++i) {
    console.setColours(pairs[i][0], pairs[i][1]);
    console.placeCursor(1, 1 + 4 * i);
    console.writeText("ab");
  }
  // Without this, row 2 and the key names would keep the last pair, 0 on 10.
  console.setColours(7, 0);
  console.placeCursor(2, 1);
  console.writeEntryText("\x01\x0d\xb0\xdb");
  int status = 0;
  try {
    for (;;) {
      console.setCursor(true, false);
      const varnok::Key key = console.readEditKey();
      console.setCursor(false, false);
      console.placeCursor(4, 1);
      // Blanks the previous name first: "up" written over "left" would read "upft".
      console.writeText(std::string(79, ' '));
      console.placeCursor(4, 1);
      console.writeText(nameOf(key));
      // Tested after the drawing, so "char 113" is written for the closing q too.
      if (key == varnok::Key::character('q')) break;
    }
  } catch (const varnok::Interruption& interruption) {
    // The shell's convention for death by a signal: SIGINT, 2, gives 130.
    status = 128 + interruption.signalNumber;
  }
  // Both the q and a caught interruption come through here before the status is returned.
  console.finish();
  return status;
}
