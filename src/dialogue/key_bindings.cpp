// The table is the only place a key is given a meaning; the lookups below are
// indexes built from it while compiling, so a key costs one array read.
#include "dialogue/key_bindings.hpp"

#include <array>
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
    // key                byte               action           ends insert
    {none,                bytes::kEnter,     A::enter,        true},
    {K::left,             ctrl(']'),         A::left,         true},
    {K::right,            ctrl('\\'),        A::right,        true},
    {K::home,             ctrl('K'),         A::home,         true},
    {K::end,              ctrl('N'),         A::end,          true},
    {K::ctrlLeft,         ctrl('B'),         A::wordLeft,     true},
    {K::ctrlRight,        ctrl('F'),         A::wordRight,    true},
    {K::ctrlEnd,          ctrl('E'),         A::deleteToEnd,  true},
    {none,                bytes::kEscape,    A::clearLine,    true},
    {none,                ctrl('U'),         A::clearLine,    true},
    {none,                ctrl('J'),         A::insertOff,    true},
    {none,                bytes::kBreak,     A::abandon,      true},
    {none,                bytes::kBackspace, A::backspace,    false},
    {K::del,              none,              A::del,          false},
    {none,                bytes::kTab,       A::tab,          false},
    {K::insert,           ctrl('R'),         A::toggleInsert, false},
    {none,                ctrl('T'),         A::toggleLabels, false},
    {none,                ctrl('@'),         A::beep,         false},  // Ctrl+2
    {none,                ctrl('G'),         A::beep,         false},
    {none,                ctrl('L'),         A::beep,         false},
    {none,                ctrl('^'),         A::beep,         false},  // Ctrl+6
    {none,                ctrl('_'),         A::beep,         false},  // Ctrl+minus
    {K::up,               none,              A::beep,         false},
    {K::down,             none,              A::beep,         false},
    {K::pageUp,           none,              A::beep,         false},
    {K::pageDown,         none,              A::beep,         false},
    {K::ctrlHome,         none,              A::beep,         false},
    {K::ctrlPageUp,       none,              A::beep,         false},
    {K::ctrlPageDown,     none,              A::beep,         false},
    {K::shiftTab,         none,              A::beep,         false},
    {K::altCharacter,     none,              A::beep,         false},
    {K::modifiedFunction, none,              A::beep,         false},
    {K::function,         none,              A::ignore,       false},
};
// clang-format on

// A key bound twice, a row that binds nothing, or two rows of one action that
// disagree on insert mode would make the lookups depend on the row order.
constexpr bool bindingsAreConsistent() {
  for (std::size_t i = 0; i < std::size(kBindings); ++i) {
    const KeyBinding& a = kBindings[i];
    if (!a.key && !a.byte) return false;
    if (a.key == KeyName::character) return false;
    for (std::size_t j = i + 1; j < std::size(kBindings); ++j) {
      const KeyBinding& b = kBindings[j];
      if (a.key && a.key == b.key) return false;
      if (a.byte && a.byte == b.byte) return false;
      if (a.action == b.action && a.endsInsert != b.endsInsert) return false;
    }
  }
  return true;
}
static_assert(bindingsAreConsistent(), "key_bindings.cpp: a key bound twice or an action split");

// KeyName and EditAction are bytes, so 256 entries index every value.
struct Index {
  std::array<EditAction, 256> byByte{};
  std::array<EditAction, 256> byName{};
  std::array<bool, 256> endsInsert{};
};

constexpr Index buildIndex() {
  Index index;
  index.byByte.fill(EditAction::type);
  index.byName.fill(EditAction::ignore);
  index.endsInsert.fill(false);
  for (const KeyBinding& binding : kBindings) {
    if (binding.key) index.byName[static_cast<std::size_t>(*binding.key)] = binding.action;
    if (binding.byte) index.byByte[*binding.byte] = binding.action;
    index.endsInsert[static_cast<std::size_t>(binding.action)] = binding.endsInsert;
  }
  return index;
}

constexpr Index kIndex = buildIndex();

}  // namespace

std::span<const KeyBinding> keyBindings() {
  return kBindings;
}

EditAction actionFor(Key key) {
  if (key.name == KeyName::character) return kIndex.byByte[key.byte];
  return kIndex.byName[static_cast<std::size_t>(key.name)];
}

bool switchesInsertOff(EditAction action) {
  return kIndex.endsInsert[static_cast<std::size_t>(action)];
}

}  // namespace varnok
