// Words from outside (names, option and column words, TERM) as messages show
// them: one line of printable text whatever bytes they hold, in the shell's
// quoting as the system's own tools write it, so a user can copy it back.
#pragma once

#include <string>
#include <string_view>

namespace varnok {

// Always in quotes: 'word', or $'...' with escapes where it holds a byte that
// does not print (a control byte, or one that is no part of a printable UTF-8
// character).
std::string quotedWord(std::string_view word);

// As it is where it is plain (letters, digits and -_./+,:@%=^ only), quoted
// as quotedWord otherwise.
std::string shownWord(std::string_view word);

}  // namespace varnok
