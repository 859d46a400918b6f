// The line editor's keys as one table: each row binds a named key, a character
// byte or both (a key and its control-letter twin, for terminals that cannot
// send the key) to one editing action. A byte no row binds is typed into the
// line; a named key no row binds does nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "console/key.hpp"

namespace varnok {

enum class EditAction : std::uint8_t {
  type,  // the byte goes into the line
  enter,
  left,
  right,
  home,
  end,
  wordLeft,
  wordRight,
  deleteToEnd,
  clearLine,
  insertOff,  // no effect but ending insert mode
  abandon,
  backspace,
  del,
  tab,
  toggleInsert,
  toggleLabels,
  beep,
  ignore,  // no effect at all
};

struct KeyBinding {
  std::optional<KeyName> key;        // a key with no character code (never `character`)
  std::optional<std::uint8_t> byte;  // the key's twin, or the key itself (Enter, Esc, Tab)
  EditAction action;
};

// Every row, in the order the table lists them.
std::span<const KeyBinding> keyBindings();

EditAction actionFor(Key key);
// Whether insert mode ends before the action is done.
bool switchesInsertOff(EditAction action);

}  // namespace varnok
