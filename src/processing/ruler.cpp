// The column ruler over the viewed records: drawn when watching begins, erased
// when it ends, and only where its highlight fits before the screen's last
// column.
#include <string>

#include "base/failure.hpp"
#include "processing/processing.hpp"
#include "state/screen_layout.hpp"

namespace varnok {

namespace {
constexpr std::string_view kRulerText =
    "    5   10    5   20    5   30    5   40    5   50    5   60    5   70    5";
static_assert(kRulerText.size() == 75);
}  // namespace

// The ruler's left piece in the colours in force, the omitted columns
// highlighted, the rest in the normal colours. The ruler has 75 columns; the
// highlight goes on as blanks past it, so that it stands over every omitted
// column.
void showRuler(const RunState& state, TextConsole& console, const DisplayProfile& profile) {
  if (!state.viewEnabled || state.columns.endColumn > layout::kRulerLastColumn) return;
  const auto begin = static_cast<std::size_t>(state.columns.beginColumn);
  const auto end = static_cast<std::size_t>(state.columns.endColumn);
  // The ruler with blanks after it, as far as the highlight reaches.
  std::string ruler(kRulerText);
  if (ruler.size() < end) ruler.resize(end, ' ');
  const std::string_view text(ruler);

  console.placeCursor(layout::kRulerRow, 1);
  console.writeText(text.substr(0, begin - 1));
  console.setColours(profile.highlightColours);
  console.writeText(text.substr(begin - 1, end - begin + 1));
  console.setColours(profile.normalColours);
  console.writeText(text.substr(end), true);
}

void eraseRuler(TextConsole& console) {
  console.placeCursor(layout::kRulerRow, 1);
  console.writeText(kBlankLine);
}

}  // namespace varnok
