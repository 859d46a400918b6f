#include "console/terminal/key_decoder.hpp"

#include <curses.h>
#include <poll.h>
#include <unistd.h>

#include <climits>
#include <cwchar>
#include <initializer_list>
#include <string>

#include "base/control_bytes.hpp"
#include "base/failure.hpp"
#include "base/signals.hpp"
#include "console/terminal/terminal_session.hpp"

namespace varnok::terminal {

void KeyDecoder::mapKey(const char* capability, const char* xtermSequence, Key key) {
  const char* sequence = capability != nullptr ? terminfoString(capability) : nullptr;
  for (const char* candidate : {sequence, xtermSequence}) {
    if (candidate == nullptr) continue;
    int code = ::key_defined(candidate);
    if (code <= 0) {
      code = nextOwnCode_++;
      ::define_key(candidate, code);
    }
    table_.emplace(code, key);
  }
}

KeyDecoder::KeyDecoder(int suspendByte) : suspendByte_(suspendByte) {
  const std::pair<int, Key> plain[] = {
      {KEY_LEFT, Key::named(KeyName::left)},
      {KEY_RIGHT, Key::named(KeyName::right)},
      {KEY_UP, Key::named(KeyName::up)},
      {KEY_DOWN, Key::named(KeyName::down)},
      {KEY_HOME, Key::named(KeyName::home)},
      {KEY_END, Key::named(KeyName::end)},
      {KEY_PPAGE, Key::named(KeyName::pageUp)},
      {KEY_NPAGE, Key::named(KeyName::pageDown)},
      {KEY_IC, Key::named(KeyName::insert)},
      {KEY_DC, Key::named(KeyName::del)},
      {KEY_BTAB, Key::named(KeyName::shiftTab)},
      {KEY_BACKSPACE, Key::character(bytes::kBackspace)},
      {KEY_ENTER, Key::character(bytes::kEnter)},
      {KEY_A1, Key::named(KeyName::home)},
      {KEY_C1, Key::named(KeyName::end)},
      {KEY_A3, Key::named(KeyName::pageUp)},
      {KEY_C3, Key::named(KeyName::pageDown)},
      {KEY_B2, Key::named(KeyName::other)},
  };
  for (const auto& [code, key] : plain) table_.emplace(code, key);
  for (int n = 1; n <= 12; ++n) {
    const auto number = static_cast<std::uint8_t>(n);
    table_.emplace(KEY_F(n), Key::named(KeyName::function, number));
    for (int modifier = 1; modifier <= 4; ++modifier) {  // Shift, Ctrl, Ctrl+Shift, Alt
      table_.emplace(KEY_F(n + 12 * modifier), Key::named(KeyName::modifiedFunction, number));
    }
  }
  mapKey("kLFT5", "\033[1;5D", Key::named(KeyName::ctrlLeft));
  mapKey("kRIT5", "\033[1;5C", Key::named(KeyName::ctrlRight));
  mapKey("kUP5", "\033[1;5A", Key::named(KeyName::ctrlUp));
  mapKey("kDN5", "\033[1;5B", Key::named(KeyName::ctrlDown));
  mapKey("kHOM5", "\033[1;5H", Key::named(KeyName::ctrlHome));
  mapKey("kEND5", "\033[1;5F", Key::named(KeyName::ctrlEnd));
  mapKey("kPRV5", "\033[5;5~", Key::named(KeyName::ctrlPageUp));
  mapKey("kNXT5", "\033[6;5~", Key::named(KeyName::ctrlPageDown));
  mapKey(nullptr, "\033\177", Key::named(KeyName::altBackspace));
  mapKey(nullptr, "\033\010", Key::named(KeyName::altBackspace));
  for (char c = 'a'; c <= 'z'; ++c) {
    const char upper = static_cast<char>(c - 'a' + 'A');
    for (char letter : {c, upper}) {
      // Esc O starts the SS3 sequences: as Alt+O it would split an unknown
      // one into a key and a character (see afterEscape).
      if (letter == 'O') continue;
      const char sequence[3] = {'\033', letter, 0};
      mapKey(nullptr, sequence,
             Key::named(KeyName::altCharacter, static_cast<std::uint8_t>(letter)));
    }
  }
  for (char digit = '0'; digit <= '9'; ++digit) {
    const char sequence[3] = {'\033', digit, 0};
    mapKey(nullptr, sequence, Key::named(KeyName::altCharacter, static_cast<std::uint8_t>(digit)));
  }
  // Shift, Alt and other modifiers with the cursor and editing keys: known, and ignored.
  for (const char* base :
       {"kLFT", "kRIT", "kUP", "kDN", "kHOM", "kEND", "kPRV", "kNXT", "kIC", "kDC"}) {
    for (int modifier : {2, 3, 4, 6, 7}) {
      const std::string capability = std::string(base) + std::to_string(modifier);
      const char* value = terminfoString(capability.c_str());
      if (value == nullptr) continue;
      const int code = ::key_defined(value);
      if (code > 0) table_.emplace(code, Key::named(KeyName::other));
    }
  }
}

namespace {

// The next character of what came with an Esc: sent with it, or within the
// time ncurses gives a sequence; -1 when none.
int pendingCharacter() {
  wtimeout(stdscr, kEscapeDelayMilliseconds);
  wint_t next = 0;
  return wget_wch(stdscr, &next) == OK ? static_cast<int>(next) : -1;
}

bool terminalGone() {
  pollfd terminal{STDIN_FILENO, POLLIN, 0};
  return ::poll(&terminal, 1, 0) < 0 || (terminal.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

// An Esc the table did not take: alone, the Esc key; with what came with it,
// one key. A CSI or SS3 sequence the terminfo entry does not know is one key
// without a meaning (never Esc and then characters typed into the answer),
// and so is Alt with Enter or a key other than a letter or a digit.
Key KeyDecoder::afterEscape() {
  const int introducer = pendingCharacter();
  if (introducer < 0) return Key::character(bytes::kEscape);
  if (introducer == bytes::kEscape) {  // Esc twice: each its own key
    ::unget_wch(static_cast<wchar_t>(introducer));
    return Key::character(bytes::kEscape);
  }
  if (introducer == '[' || introducer == 'O') {
    // CSI: parameters and intermediates, up to a final byte from 0x40 to
    // 0x7E; SS3: one final byte.
    for (int c = pendingCharacter(); c >= 0; c = pendingCharacter()) {
      if (introducer == 'O' || (c >= 0x40 && c <= 0x7E)) break;
    }
    return Key::named(KeyName::other);
  }
  if ((introducer >= 'a' && introducer <= 'z') || (introducer >= 'A' && introducer <= 'Z') ||
      (introducer >= '0' && introducer <= '9')) {
    return Key::named(KeyName::altCharacter, static_cast<std::uint8_t>(introducer));
  }
  return Key::named(KeyName::other);
}

KeyDecoder::Input KeyDecoder::read(bool block, std::deque<Key>& keys) {
  wtimeout(stdscr, block ? -1 : 0);
  wint_t input = 0;
  const int result = wget_wch(stdscr, &input);
  if (result == ERR) {
    throwIfSignalled();
    // A wait for a key that ends without one and without a signal: the
    // terminal may have gone (closed without a hangup signal). Ended, as the
    // keys of a script end.
    if (block && terminalGone()) throw Interruption{Interruption::Cause::inputEnded};
    return Input::none;
  }
  if (result == KEY_CODE_YES) {
    if (input == KEY_RESIZE) return Input::resized;
    const auto found = table_.find(static_cast<int>(input));
    keys.push_back(found == table_.end() ? Key::named(KeyName::other) : found->second);
    return Input::keys;
  }
  // A character: its bytes, each one key (names are byte strings, typed as UTF-8).
  if (suspendByte_ >= 0 && !suspendIsKey_ && input == static_cast<wint_t>(suspendByte_)) {
    return Input::suspend;
  }
  if (input == bytes::kDelete) {
    keys.push_back(Key::character(bytes::kBackspace));  // the Backspace key
    return Input::keys;
  }
  if (input == bytes::kEscape) {
    keys.push_back(afterEscape());
    return Input::keys;
  }
  if (input < 128) {
    keys.push_back(Key::character(static_cast<std::uint8_t>(input)));
    return Input::keys;
  }
  char encoded[MB_LEN_MAX];
  std::mbstate_t state{};
  const std::size_t count = std::wcrtomb(encoded, static_cast<wchar_t>(input), &state);
  if (count == static_cast<std::size_t>(-1)) {
    keys.push_back(Key::character(static_cast<std::uint8_t>(input & 0xFF)));
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      keys.push_back(Key::character(static_cast<std::uint8_t>(encoded[i])));
    }
  }
  return Input::keys;
}

}  // namespace varnok::terminal
