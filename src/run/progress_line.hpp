// The command line's --progress: one line on standard error, rewritten in
// place as the copy goes, as dd status=progress and pv draw theirs. It shows
// the bytes read, the whole size and the share of it where the size is known,
// the rate and the time left. It waits a second before its first line, so that
// a short copy draws nothing and does not flicker, and is drawn again at most
// ten times a second; the clock is read only when the loop polls (every 1024
// records) and when a read of the input returns, not for every record. The
// line fits the terminal's width, read again after each change of its size.
// Only for a terminal: the caller decides.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace varnok {

// How far the copy is: under way, or ended, done or stopped (by a signal or
// a failure).
enum class CopyState { running, finished, stopped };

// The line's text after `seconds` with `bytes` read of `total`; once the copy
// ended, the time taken in place of the time left, and a stopped copy says
// so first, so that its last line never reads as a finished run's. Past `total` (a file that
// grows) the bytes and the rate only. Within `columns` less one (0: no
// limit), the time dropped first, then the rate, then the end cut off.
std::string progressText(std::uint64_t bytes, std::optional<std::uint64_t> total, double seconds,
                         CopyState state, std::size_t columns = 0);

// The width of the terminal `fd` is; 0 where it says none.
std::size_t terminalColumns(int fd);

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kFirstAfter = std::chrono::seconds(1);
  static constexpr Clock::duration kEvery = std::chrono::milliseconds(100);

  // Draws on `fd` (standard error), from `start`.
  ProgressLine(int fd, std::optional<std::uint64_t> total, Clock::time_point start = Clock::now())
      : fd_(fd), total_(total), start_(start), columns_(terminalColumns(fd)) {}

  // The copy has read `bytes`: the line again, when it is time.
  void update(std::uint64_t bytes, Clock::time_point now = Clock::now());
  // The copy ended, done or `stopped`: the line drawn a last time and ended,
  // so that whatever follows starts a line of its own. Nothing when no line
  // was drawn; nothing more after the first call.
  void end(std::uint64_t bytes, bool stopped, Clock::time_point now = Clock::now());

 private:
  void draw(std::uint64_t bytes, Clock::time_point now, CopyState state);

  int fd_;
  std::optional<std::uint64_t> total_;
  Clock::time_point start_;
  Clock::time_point drawnAt_{};
  bool drawn_ = false;
  bool ended_ = false;
  std::size_t columns_;    // the terminal's width; 0: unknown, no limit
  std::size_t width_ = 0;  // of the text drawn last, for the blanks over what it leaves
};

}  // namespace varnok
