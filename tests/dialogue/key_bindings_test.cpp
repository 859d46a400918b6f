// The README's table of keys ("## Keys of the answers": Key | Twin | Does)
// against the editor's key table, both ways, so that neither changes alone.
#include "dialogue/key_bindings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/control_bytes.hpp"

namespace varnok {
namespace {

// For the failure messages.
const char* actionName(EditAction action) {
  // There is no default branch, so a compiler that checks switches over enumerations can point out
  // an action added without a name.
  switch (action) {
    case EditAction::type:
      return "type";
    case EditAction::enter:
      return "enter";
    case EditAction::left:
      return "left";
    case EditAction::right:
      return "right";
    case EditAction::home:
      return "home";
    case EditAction::end:
      return "end";
    case EditAction::wordLeft:
      return "wordLeft";
    case EditAction::wordRight:
      return "wordRight";
    case EditAction::deleteToEnd:
      return "deleteToEnd";
    case EditAction::clearLine:
      return "clearLine";
    case EditAction::insertOff:
      return "insertOff";
    case EditAction::abandon:
      return "abandon";
    case EditAction::backspace:
      return "backspace";
    case EditAction::del:
      return "del";
    case EditAction::tab:
      return "tab";
    case EditAction::toggleInsert:
      return "toggleInsert";
    case EditAction::toggleLabels:
      return "toggleLabels";
    case EditAction::beep:
      return "beep";
    case EditAction::ignore:
      return "ignore";
  }
  return "an action without a name";
}

}  // namespace

// Stands outside the unnamed namespace because GoogleTest finds it by argument-dependent lookup,
// which does not look into unnamed namespaces.
void PrintTo(EditAction action, std::ostream* os) {
  *os << actionName(action);
}

namespace {

// VARNOK_SOURCE_DIR must be a string literal, since it is joined to the file name at compile time.
const char* const kReadme = VARNOK_SOURCE_DIR "/README.md";

// The README's words for each action, as the start of a Does cell. A row of
// two keys names two actions, in the order of its keys.
struct Meaning {
  std::string does;
  // One action applies to each key in the row; two are paired with the keys by position.
  std::vector<EditAction> actions;
};

// The first entry whose words start the cell wins. An entry that begins with the whole of
// another's words must therefore stand before it, or it would never be found.
const std::vector<Meaning>& meanings() {
  static const std::vector<Meaning> kMeanings = {
      {"ends the answer", {EditAction::enter}},
      {"move one byte", {EditAction::left, EditAction::right}},
      {"to the start, to the end", {EditAction::home, EditAction::end}},
      {"to the word before, to the next word", {EditAction::wordLeft, EditAction::wordRight}},
      {"deletes to the end", {EditAction::deleteToEnd}},
      {"deletes the whole answer", {EditAction::clearLine}},
      {"deletes the byte before the cursor", {EditAction::backspace}},
      {"deletes the byte under the cursor", {EditAction::del}},
      {"blanks up to the next multiple of 8", {EditAction::tab}},
      {"insert or overwrite", {EditAction::toggleInsert}},
      {"shows or hides the key line on row 25", {EditAction::toggleLabels}},
      {"abandons the answer", {EditAction::abandon}},
  };
  return kMeanings;
}

// What the table leaves to the prose below it: typing, the keys that beep or do
// nothing, and Ctrl+J, which only ends insert mode.
bool leftOutOfTheTable(EditAction action) {
  // An action added here is no longer looked for in the README by the second test.
  return action == EditAction::type || action == EditAction::beep || action == EditAction::ignore ||
         action == EditAction::insertOff;
}

// Read in both directions: keyNamed looks up a spelling, nameOf searches for a key. Keys of the
// form Ctrl+letter need no entry, as keyNamed works them out.
const std::map<std::string, Key>& keyNames() {
  static const std::map<std::string, Key> kNames = {
      {"Enter", Key::character(bytes::kEnter)},
      {"Esc", Key::character(bytes::kEscape)},
      {"Tab", Key::character(bytes::kTab)},
      // The terminal front end gives the Backspace key as Ctrl+H, whatever the
      // terminal sends for it.
      {"Backspace", Key::character(bytes::kBackspace)},
      {"Left", Key::named(KeyName::left)},
      {"Right", Key::named(KeyName::right)},
      {"Up", Key::named(KeyName::up)},
      {"Down", Key::named(KeyName::down)},
      {"Home", Key::named(KeyName::home)},
      {"End", Key::named(KeyName::end)},
      {"PgUp", Key::named(KeyName::pageUp)},
      {"PgDn", Key::named(KeyName::pageDown)},
      {"Ins", Key::named(KeyName::insert)},
      {"Del", Key::named(KeyName::del)},
      {"Ctrl+Left", Key::named(KeyName::ctrlLeft)},
      {"Ctrl+Right", Key::named(KeyName::ctrlRight)},
      {"Ctrl+Up", Key::named(KeyName::ctrlUp)},
      {"Ctrl+Down", Key::named(KeyName::ctrlDown)},
      {"Ctrl+Home", Key::named(KeyName::ctrlHome)},
      {"Ctrl+End", Key::named(KeyName::ctrlEnd)},
      {"Ctrl+PgUp", Key::named(KeyName::ctrlPageUp)},
      {"Ctrl+PgDn", Key::named(KeyName::ctrlPageDown)},
      {"Shift+Tab", Key::named(KeyName::shiftTab)},
  };
  return kNames;
}

std::optional<Key> keyNamed(const std::string& name) {
  if (const auto found = keyNames().find(name); found != keyNames().end()) return found->second;
  // Six characters means "Ctrl+" and one more, so "Ctrl+J" passes and "Ctrl+Up" does not. The
  // range from @ to _ has 32 characters, one for each byte below 32; a small letter lies outside
  // it and the name stays unknown.
  if (name.size() == 6 && name.starts_with("Ctrl+") && name[5] >= '@' && name[5] <= '_') {
    return Key::character(bytes::ctrl(name[5]));
  }
  return std::nullopt;
}

std::string nameOf(Key key) {
  // Tested before the map is searched, so keys such as Tab appear in messages by their control
  // form: 9 + '@' is 73, which is 'I', hence "Ctrl+I".
  if (key.name == KeyName::character && key.byte < 32) {
    return std::string("Ctrl+") + static_cast<char>(key.byte + '@');
  }
  for (const auto& [name, named] : keyNames()) {
    if (named == key) return name;
  }
  // For a key without a spelling here, such as a function key, the number of its KeyName has to
  // do.
  return "key " + std::to_string(static_cast<int>(key.name));
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  // A byte other than a blank exists at this point, so the second search finds one. For "  a b "
  // the positions are 2 and 4, and the length is 4 - 2 + 1 = 3.
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The cells between the outer bars of a table row.
std::vector<std::string> cellsOf(const std::string& row) {
  std::vector<std::string> cells;
  std::istringstream in(row.substr(1));
  // The text ends with the closing bar, after which nothing is left to read, so "| a | b | c |"
  // gives three cells and no empty fourth. A bar inside a cell would split it.
  for (std::string cell; std::getline(in, cell, '|');) cells.push_back(trimmed(cell));
  return cells;
}

std::vector<std::string> namesIn(const std::string& cell) {
  std::vector<std::string> names;
  std::istringstream in(cell);
  for (std::string name; std::getline(in, name, ',');) {
    // An empty cell gives no names, which is how a row without a twin is read.
    if (!trimmed(name).empty()) names.push_back(trimmed(name));
  }
  return names;
}

struct Documented {
  Key key;
  std::string name;  // as the README spells it
  EditAction action;
};

// Every key and twin of the README's table with the action its row gives it.
// What cannot be read is a test failure.
std::vector<Documented> readmeBindings() {
  std::ifstream readme(kReadme);
  if (!readme) {
    ADD_FAILURE() << kReadme << ": cannot be read";
    return {};
  }
  std::string line;
  // The heading must match as a whole line. The next loop then passes over any prose between it
  // and the table.
  while (std::getline(readme, line) && line != "## Keys of the answers") {
  }
  while (std::getline(readme, line) && !line.starts_with("|")) {
  }
  // The cells are later taken by position, so the order of the columns matters as much as their
  // names.
  if (cellsOf(line) != std::vector<std::string>{"Key", "Twin", "Does"}) {
    ADD_FAILURE() << kReadme << ": no table with the columns Key | Twin | Does under "
                  << "\"## Keys of the answers\"";
    return {};
  }
  std::getline(readme, line);  // the rule under the heads
  std::vector<Documented> documented;
  // The table ends at the first line that does not start with a bar.
  while (std::getline(readme, line) && line.starts_with("|")) {
    const std::vector<std::string> cells = cellsOf(line);
    if (cells.size() != 3) {
      ADD_FAILURE() << kReadme << ": a row of the key table without three cells: " << line;
      // A bad row is reported and passed over, so one run shows the faults of the whole table.
      continue;
    }
    const auto meaning = std::find_if(meanings().begin(), meanings().end(), [&](const Meaning& m) {
      // Only the start is compared, so the README may add an explanation after the known words.
      return cells[2].starts_with(m.does);
    });
    if (meaning == meanings().end()) {
      ADD_FAILURE() << kReadme << ": the key table says \"" << cells[2]
                    << "\", which names no action known to " << __FILE__;
      continue;
    }
    const std::vector<EditAction>& actions = meaning->actions;
    const std::vector<std::vector<std::string>> columns = {namesIn(cells[0]), namesIn(cells[1])};
    if (columns[0].empty() && columns[1].empty()) {
      ADD_FAILURE() << kReadme << ": a row of the key table with no key: " << line;
    }
    for (const std::vector<std::string>& names : columns) {
      // With two actions, a column must name two keys or none, or the pairing by position would be
      // unclear. A row with a single action may name as many keys as it likes.
      if (actions.size() > 1 && !names.empty() && names.size() != actions.size()) {
        ADD_FAILURE() << kReadme << ": the row \"" << line << "\" names " << actions.size()
                      << " actions but " << names.size() << " keys in one column";
        continue;
      }
      for (std::size_t at = 0; at < names.size(); ++at) {
        const std::optional<Key> key = keyNamed(names[at]);
        if (!key) {
          ADD_FAILURE() << kReadme << ": the key table names \"" << names[at]
                        << "\", a key unknown to " << __FILE__;
          continue;
        }
        // For a row with Left and Right, index 0 takes EditAction::left and index 1
        // EditAction::right; the twins in the second column are paired in the same way.
        documented.push_back({*key, names[at], actions[actions.size() > 1 ? at : 0]});
      }
    }
  }
  // Without this, the first test would loop over nothing and pass.
  if (documented.empty()) ADD_FAILURE() << kReadme << ": the key table has no rows";
  return documented;
}

TEST(KeyTable, EveryKeyOfTheReadmeDoesWhatItSays) {
  for (const Documented& entry : readmeBindings()) {
    EXPECT_EQ(actionFor(entry.key), entry.action)
        << kReadme << ": " << entry.name << " is bound otherwise in key_bindings.cpp";
  }
}

// The opposite direction: starts from the editor's bindings and looks for each in the README, so a
// key bound but not described is caught.
TEST(KeyTable, EveryBindingOfTheTableIsInTheReadme) {
  const std::vector<Documented> documented = readmeBindings();
  // Stops here, since with an empty list each binding would be reported as missing.
  ASSERT_FALSE(documented.empty());
  for (const KeyBinding& binding : keyBindings()) {
    if (leftOutOfTheTable(binding.action)) continue;
    // A binding may have a named key, a byte or both, and each must be listed by itself; a twin
    // cannot stand in for its key.
    std::vector<Key> keys;
    if (binding.key) keys.push_back(Key::named(*binding.key));
    if (binding.byte) keys.push_back(Key::character(*binding.byte));
    for (const Key key : keys) {
      const bool listed = std::any_of(documented.begin(), documented.end(), [&](const auto& d) {
        // The action must match too, so a key listed in the wrong row counts as not listed.
        return d.key == key && d.action == binding.action;
      });
      EXPECT_TRUE(listed) << "key_bindings.cpp binds " << nameOf(key) << " to "
                          << actionName(binding.action) << ", which " << kReadme
                          << " does not list";
    }
  }
}

}  // namespace
}  // namespace varnok
