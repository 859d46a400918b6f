// The full-screen front end through ncursesw: the only code that knows curses.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "console/front_end.hpp"

namespace varnok {

// The front end drawing on the terminal `output` writes to. With
// `redirected` (standard output is not that terminal), the final screen goes
// to standard output as headless mode prints it. Nothing, with the reason in
// `whyNot`, when the terminal cannot show the screen.
std::unique_ptr<FrontEnd> makeCursesFrontEnd(std::FILE* output, bool redirected,
                                             std::string& whyNot);

}  // namespace varnok
