#include "console/terminal/curses_front_end.hpp"

namespace varnok {
std::unique_ptr<FrontEnd> makeCursesFrontEnd() { return nullptr; }
}  // namespace varnok
