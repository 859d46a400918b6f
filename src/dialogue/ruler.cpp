// The column ruler on row 16, the omitted columns highlighted.
#include "base/failure.hpp"
#include "dialogue/dialogue.hpp"

namespace varnok {

namespace {
constexpr std::string_view kRulerText =
    "    5   10    5   20    5   30    5   40    5   50    5   60    5   70    5";
static_assert(kRulerText.size() == 75);
}  // namespace

// Row 16: the ruler's left piece in the colours in force, the omitted columns
// highlighted, the rest in the normal colours. The ruler has 75 columns; for an
// end column of 76 to 79 the highlight runs to column 75 and nothing follows it.
void showRuler(RunState& state, TextConsole& console, const DisplayProfile& profile) {
  const std::size_t begin = static_cast<std::size_t>(state.columns.beginColumn);
  const std::size_t end = static_cast<std::size_t>(state.columns.endColumn);
  const std::size_t leftCount = std::min(begin - 1, kRulerText.size());
  const std::string_view left = kRulerText.substr(0, leftCount);
  const std::string_view middle = begin > kRulerText.size()
                                      ? std::string_view()
                                      : kRulerText.substr(begin - 1, end - begin + 1);
  const std::string_view right =
      end >= kRulerText.size() ? std::string_view() : kRulerText.substr(end);

  console.placeCursor(16, 1);
  console.writeText(left);
  console.setColours(profile.highlightColours);
  console.writeText(middle);
  console.setColours(profile.normalColours);
  console.writeText(right, true);
}

}  // namespace varnok
