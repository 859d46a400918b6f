// The PC colours as the terminal can show them: colour pairs allocated from 1
// as they are first used (pair 0 is the terminal's default and never carries
// text while others are free), bright foregrounds as colours 8-15 or as bold,
// and on a terminal without colours reverse video and bold.
#pragma once

#include <curses.h>

#include <map>
#include <utility>

#include "console/screen.hpp"

namespace varnok::terminal {

class Palette {
 public:
  Palette(bool colours, bool manyColours) : colours_(colours), manyColours_(manyColours) {}

  // The attributes for a cell in `colours`, and its pair in `pair`.
  attr_t attributesFor(Colours colours, short& pair);

 private:
  bool colours_;
  bool manyColours_;  // 16 or more: bright is a colour of its own
  std::map<std::pair<short, short>, short> pairs_;
  short nextPair_ = 1;
};

}  // namespace varnok::terminal
