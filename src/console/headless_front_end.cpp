#include "console/headless_front_end.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/control_bytes.hpp"
#include "base/failure.hpp"
#include "base/signals.hpp"
#include "base/write_all.hpp"
#include "console/screen.hpp"

namespace varnok {

std::uint8_t HeadlessFrontEnd::nextByte() {
  while (next_ == filled_) {
    throwIfSignalled();
    const ssize_t got = ::read(keyFd_, buffer_, sizeof buffer_);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw Interruption{Interruption::Cause::inputEnded};
    next_ = 0;
    filled_ = static_cast<std::size_t>(got);
  }
  throwIfSignalled();
  return buffer_[next_++];
}

Key HeadlessFrontEnd::waitForKey(const Screen&) {
  // Answers from a here-document or echo end with a line feed: it is Enter
  // too, and a CR LF pair is one Enter.
  std::uint8_t byte = nextByte();
  if (byte == bytes::kLineFeed && afterCarriageReturn_) byte = nextByte();
  afterCarriageReturn_ = byte == bytes::kCarriageReturn;
  if (byte == bytes::kLineFeed) byte = bytes::kEnter;
  return Key::character(byte);
}

void HeadlessFrontEnd::poll(const Screen&) {
  throwIfSignalled();
}

int HeadlessFrontEnd::finish(const Screen& screen) {
  return writeAllText(screenFd_, pictureText(screen, kRows));
}

}  // namespace varnok
