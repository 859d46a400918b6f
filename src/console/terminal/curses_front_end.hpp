// The full-screen front end through ncursesw: the only code that knows curses.
#pragma once

#include <memory>

#include "console/front_end.hpp"

namespace varnok {

// Nothing when the terminal cannot be started (the caller falls back to headless).
std::unique_ptr<FrontEnd> makeCursesFrontEnd();

}  // namespace varnok
