// How many cells of a terminal a code point takes: 1 for most, 2 for a wide
// East Asian character, 0 for a combining mark or another of no width, -1 for
// a control, a surrogate or a code point not assigned. As the C library's
// wcwidth gives them in a UTF-8 locale, but from a table of the program's own
// (tools/character_widths.py writes it), so that the answer is the same in
// every locale and C library: in the C locale, where the headless dialogue
// runs, wcwidth knows nothing beyond ASCII.
#pragma once

namespace varnok {

int characterWidth(char32_t codePoint);

}  // namespace varnok
