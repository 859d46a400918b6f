/*
 * Looks a key's sequence up in terminfo, with the caller's string as the fallback.
 */
#include "support/terminfo_keys.hpp"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace varnok::testing {

std::string terminfoKey(const std::string& term, const char* capability, const char* otherwise) {
  int error = 0;
  if (setupterm(term.c_str(), STDOUT_FILENO, &error) != OK) return otherwise;
  const char* value = tigetstr(capability);
  // tigetstr gives -1 for a name that is no string capability; the copy must precede del_curterm,
  // which frees the entry.
  const std::string sequence =
      (value == nullptr || value == reinterpret_cast<const char*>(-1)) ? otherwise : value;
  del_curterm(cur_term);
  return sequence;
}

}  // namespace varnok::testing
