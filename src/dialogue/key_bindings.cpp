// The table is the only place a key is given a meaning, and
// switchesInsertOff the only place that says which actions end insert mode.
#include "dialogue/key_bindings.hpp"

#include <cstddef>

#include "base/control_bytes.hpp"

namespace varnok {

namespace {

using bytes::ctrl;
using A = EditAction;
using K = KeyName;
constexpr std::nullopt_t none = std::nullopt;

// clang-format off
constexpr KeyBinding kBindings[] = {
    // key                byte               action
    {none,                bytes::kEnter,     A::enter},
    {K::left,             ctrl(']'),         A::left},
    {K::right,            ctrl('\\'),        A::right},
    {K::home,             ctrl('K'),         A::home},
    {K::end,              ctrl('N'),         A::end},
    {K::ctrlLeft,         ctrl('B'),         A::wordLeft},
    {K::ctrlRight,        ctrl('F'),         A::wordRight},
    {K::ctrlEnd,          ctrl('E'),         A::deleteToEnd},
    {none,                bytes::kEscape,    A::clearLine},
    {none,                ctrl('U'),         A::clearLine},
    {none,                ctrl('J'),         A::insertOff},
    {none,                bytes::kBreak,     A::abandon},
    {none,                bytes::kBackspace, A::backspace},
    {K::del,              none,              A::del},
    {none,                bytes::kTab,       A::tab},
    {K::insert,           ctrl('R'),         A::toggleInsert},
    {none,                ctrl('T'),         A::toggleLabels},
    {none,                ctrl('@'),         A::beep},  // Ctrl+2
    {none,                ctrl('G'),         A::beep},
    {none,                ctrl('L'),         A::beep},
    {none,                ctrl('^'),         A::beep},  // Ctrl+6
    {none,                ctrl('_'),         A::beep},  // Ctrl+minus
    {K::up,               none,              A::beep},
    {K::down,             none,              A::beep},
    {K::pageUp,           none,              A::beep},
    {K::pageDown,         none,              A::beep},
    {K::ctrlHome,         none,              A::beep},
    {K::ctrlPageUp,       none,              A::beep},
    {K::ctrlPageDown,     none,              A::beep},
    {K::shiftTab,         none,              A::beep},
    {K::altCharacter,     none,              A::beep},
    {K::modifiedFunction, none,              A::beep},
    {K::function,         none,              A::ignore},
};
// clang-format on

// A key bound twice would make the lookup depend on the row order; a row that
// binds nothing is a slip.
constexpr bool bindingsAreConsistent() {
  for (std::size_t i = 0; i < std::size(kBindings); ++i) {
    const KeyBinding& a = kBindings[i];
    if (!a.key && !a.byte) return false;
    if (a.key == KeyName::character) return false;
    for (std::size_t j = i + 1; j < std::size(kBindings); ++j) {
      const KeyBinding& b = kBindings[j];
      if (a.key && a.key == b.key) return false;
      if (a.byte && a.byte == b.byte) return false;
    }
  }
  return true;
}
static_assert(bindingsAreConsistent(),
              "key_bindings.cpp: a key bound twice or a row without a key");

}  // namespace

std::span<const KeyBinding> keyBindings() {
  return kBindings;
}

// Called once a keystroke, so a scan of the rows is all the speed it needs.
EditAction actionFor(Key key) {
  const bool typed = key.name == KeyName::character;
  for (const KeyBinding& binding : kBindings) {
    if (typed ? binding.byte == key.byte : binding.key == key.name) return binding.action;
  }
  return typed ? EditAction::type : EditAction::ignore;
}

// Every action is listed, so that a new one cannot be added without deciding
// here whether it ends insert mode.
bool switchesInsertOff(EditAction action) {
  switch (action) {
    case EditAction::enter:
    case EditAction::left:
    case EditAction::right:
    case EditAction::home:
    case EditAction::end:
    case EditAction::wordLeft:
    case EditAction::wordRight:
    case EditAction::deleteToEnd:
    case EditAction::clearLine:
    case EditAction::insertOff:
    case EditAction::abandon:
      return true;
    case EditAction::type:
    case EditAction::backspace:
    case EditAction::del:
    case EditAction::tab:
    case EditAction::toggleInsert:
    case EditAction::toggleLabels:
    case EditAction::beep:
    case EditAction::ignore:
      return false;
  }
  return false;
}

}  // namespace varnok
