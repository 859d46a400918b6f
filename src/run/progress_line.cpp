#include "run/progress_line.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "base/write_all.hpp"

namespace varnok {

namespace {

// Decimal units, as dd and the disk makers count: three figures at most.
std::string amount(double value, const char* perSecond = "") {
  static constexpr const char* kUnits[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB"};
  std::size_t unit = 0;
  while (value >= 999.5 && unit + 1 < std::size(kUnits)) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  if (unit != 0 && value < 9.95) {
    std::snprintf(text, sizeof text, "%.1f %s%s", value, kUnits[unit], perSecond);
  } else {
    std::snprintf(text, sizeof text, "%.0f %s%s", value, kUnits[unit], perSecond);
  }
  return text;
}

// The nearest whole second, a half up, worked out here: llround would load
// libm at every start.
unsigned long long wholeSeconds(double seconds) {
  if (!(seconds > 0)) return 0;
  const auto whole = static_cast<unsigned long long>(seconds);  // toward zero
  return whole + (seconds - static_cast<double>(whole) >= 0.5 ? 1 : 0);
}

std::string duration(double seconds) {
  const unsigned long long whole = wholeSeconds(seconds);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60,
                  whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace

std::string progressText(std::uint64_t bytes, std::optional<std::uint64_t> total, double seconds,
                         bool finished) {
  std::string text = amount(static_cast<double>(bytes));
  if (total) {
    text += " of " + amount(static_cast<double>(*total));
    if (*total != 0) {
      const std::uint64_t share =
          std::min<std::uint64_t>(100, static_cast<std::uint64_t>(static_cast<double>(bytes) * 100 /
                                                                  static_cast<double>(*total)));
      text += " (" + std::to_string(share) + "%)";
    }
  }
  const double rate = seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
  text += ", " + amount(rate, "/s");
  if (finished) {
    text += ", in " + duration(seconds);
  } else if (total && rate > 0) {
    const double left = *total > bytes ? static_cast<double>(*total - bytes) / rate : 0;
    text += ", " + duration(left) + " left";
  }
  return text;
}

void ProgressLine::update(std::uint64_t bytes, Clock::time_point now) {
  if (ended_) return;
  if (!drawn_ ? now - start_ < kFirstAfter : now - drawnAt_ < kEvery) return;
  draw(bytes, now, false);
}

void ProgressLine::end(std::uint64_t bytes, Clock::time_point now) {
  if (ended_) return;
  if (drawn_) {
    draw(bytes, now, true);
    writeAllText(fd_, "\n");
  }
  ended_ = true;
}

void ProgressLine::draw(std::uint64_t bytes, Clock::time_point now, bool finished) {
  const std::string text =
      progressText(bytes, total_, std::chrono::duration<double>(now - start_).count(), finished);
  std::string line = "\r" + text;
  // Blanks over the end of a longer line before: no terminal control needed.
  if (text.size() < width_) line.append(width_ - text.size(), ' ');
  width_ = text.size();
  // A terminal that cannot take it is no failure of the copy.
  (void)writeAllText(fd_, line);
  drawn_ = true;
  drawnAt_ = now;
}

}  // namespace varnok
