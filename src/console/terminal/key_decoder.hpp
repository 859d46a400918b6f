// What the keyboard sends, as Keys: one table from ncurses key codes (the
// terminfo entry's keys, and the sequences of modified keys defined here where
// the entry lacks them) to Keys, and a character's bytes one key each.
#pragma once

#include <deque>
#include <unordered_map>

#include "console/key.hpp"

namespace varnok::terminal {

class KeyDecoder {
 public:
  // Builds the table; the terminal session must be running. `suspendByte`
  // is the character that asks to suspend the program, or -1 for none.
  explicit KeyDecoder(int suspendByte);

  enum class Input {
    none,     // nothing before the wait ended (or a signal, which is raised)
    resized,  // the terminal changed size
    keys,     // one or more keys were added
    suspend,  // the suspend character: no key
  };
  // Reads what the terminal has sent, waiting for it when `block`, and adds its
  // keys to `keys`. Raises Interruption for a termination signal, and for a
  // terminal that has gone away (inputEnded).
  Input read(bool block, std::deque<Key>& keys);
  // While set, the suspend character is read as the key it is (data from the
  // keyboard, where Ctrl+Z ends the data).
  void suspendCharacterIsKey(bool isKey) { suspendIsKey_ = isKey; }

 private:
  void mapKey(const char* capability, const char* xtermSequence, Key key);
  Key afterEscape();

  int suspendByte_;
  bool suspendIsKey_ = false;
  std::unordered_map<int, Key> table_;
  // Codes for the sequences defined here: from 4096 up, as the codes just
  // above KEY_MAX are ncurses' own extended keys.
  int nextOwnCode_ = 4096;
};

}  // namespace varnok::terminal
