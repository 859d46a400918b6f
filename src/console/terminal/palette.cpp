/*
 * Turns a cell's colours into curses attributes and a colour pair, which is set up on first use
 * and found in pairs_ afterwards.
 */
#include "console/terminal/palette.hpp"

#include <array>

namespace varnok::terminal {

namespace {
// PC colours 0-7 as curses colours.
constexpr std::array<short, 8> kCursesColour{COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                             COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
}  // namespace

attr_t Palette::attributesFor(Colours colours, short& pair) {
  const bool bright = colours.foreground >= 8;
  if (!colours_) {
    pair = 0;
    attr_t attributes = A_NORMAL;
    // Backgrounds 0 and 8 both count as black, so neither is reversed.
    if ((colours.background & 7) != 0) attributes |= A_REVERSE;
    if (colours.foreground == 15) attributes |= A_BOLD;
    return attributes;
  }
  short foreground = kCursesColour[colours.foreground & 7];
  const short background = kCursesColour[colours.background & 7];
  attr_t attributes = A_NORMAL;
  // Foreground 12 is red (12 & 7 = 4): curses colour 1 + 8 = 9, or bold red sharing the pair of
  // foreground 4.
  if (bright) {
    if (manyColours_) {
      foreground = static_cast<short>(foreground + 8);
    } else {
      attributes |= A_BOLD;
    }
  }
  const auto key = std::make_pair(foreground, background);
  auto found = pairs_.find(key);
  if (found == pairs_.end()) {
    if (nextPair_ >= COLOR_PAIRS) {
      // Out of pairs: the cell takes the default colours but keeps any bold, and nothing is
      // stored.
      pair = 0;
      return attributes;
    }
    ::init_pair(nextPair_, foreground, background);
    found = pairs_.emplace(key, nextPair_++).first;
  }
  pair = found->second;
  return attributes;
}

}  // namespace varnok::terminal
