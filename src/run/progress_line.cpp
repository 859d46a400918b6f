#include "run/progress_line.hpp"

#include <sys/ioctl.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "base/signals.hpp"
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
                         CopyState state, std::size_t columns) {
  // A file that grows under the copy: its size at the start says nothing of
  // what is left.
  const bool sized = total.has_value() && bytes <= *total;
  const std::uint64_t size = sized ? *total : 0;
  std::string text = state == CopyState::stopped ? "stopped at " : "";
  text += amount(static_cast<double>(bytes));
  if (sized) {
    text += " of " + amount(static_cast<double>(size));
    if (size != 0) {
      const std::uint64_t share = std::min<std::uint64_t>(
          100,
          static_cast<std::uint64_t>(static_cast<double>(bytes) * 100 / static_cast<double>(size)));
      text += " (" + std::to_string(share) + "%)";
    }
  }
  const double rate = seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
  const std::string perSecond = ", " + amount(rate, "/s");
  std::string time;
  if (state == CopyState::finished) {
    time = ", in " + duration(seconds);
  } else if (state == CopyState::stopped) {
    time = ", after " + duration(seconds);
  } else if (sized && rate > 0) {
    const double left = size > bytes ? static_cast<double>(size - bytes) / rate : 0;
    time = ", " + duration(left) + " left";
  }
  // The last column stays free: a terminal that wraps once a line reaches it
  // would start a new row for every redraw. What says least goes first.
  const std::size_t room = columns == 0 ? std::string::npos : columns - 1;
  if (text.size() + perSecond.size() + time.size() <= room) return text + perSecond + time;
  if (text.size() + perSecond.size() <= room) return text + perSecond;
  return text.substr(0, room);
}

std::size_t terminalColumns(int fd) {
  winsize size{};
  return ::ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

void ProgressLine::update(std::uint64_t bytes, Clock::time_point now) {
  if (ended_) return;
  if (!drawn_ ? now - start_ < kFirstAfter : now - drawnAt_ < kEvery) return;
  draw(bytes, now, CopyState::running);
}

void ProgressLine::end(std::uint64_t bytes, bool stopped, Clock::time_point now) {
  if (ended_) return;
  if (drawn_) {
    draw(bytes, now, stopped ? CopyState::stopped : CopyState::finished);
    writeAllText(fd_, "\n");
  }
  ended_ = true;
}

void ProgressLine::draw(std::uint64_t bytes, Clock::time_point now, CopyState state) {
  if (takeWindowChanged()) columns_ = terminalColumns(fd_);
  const std::string text = progressText(
      bytes, total_, std::chrono::duration<double>(now - start_).count(), state, columns_);
  std::string line = "\r" + text;
  // Blanks over the end of a longer line before, within the width it has now:
  // no terminal control needed.
  const std::size_t cover = columns_ == 0 ? width_ : std::min(width_, columns_ - 1);
  if (text.size() < cover) line.append(cover - text.size(), ' ');
  width_ = text.size();
  // A terminal that cannot take it is no failure of the copy.
  (void)writeAllText(fd_, line);
  drawn_ = true;
  drawnAt_ = now;
}

}  // namespace varnok
