/*
 * Recognises an output that is one of the program's own streams or its terminal, and fills closed
 * standard stream numbers. The constructor takes a snapshot that of() later compares outputs with:
 * character devices by device number, everything else by file identity.
 */
#include "files/own_streams.hpp"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <utility>

#include "files/file_identity.hpp"

namespace varnok {

namespace {

// The controlling terminal by its generic name, /dev/tty.
constexpr unsigned kTtyMajor = 5;
constexpr unsigned kTtyMinor = 0;

}  // namespace

OwnStreams::OwnStreams(StreamUse use) {
  for (const auto& [fd, which] : {std::pair{STDIN_FILENO, OwnStream::standardInput},
                                  std::pair{STDOUT_FILENO, OwnStream::standardOutput},
                                  std::pair{STDERR_FILENO, OwnStream::standardError}}) {
    if (fd == STDOUT_FILENO && !use.standardOutput) continue;
    struct stat info;
    // A closed stream fails fstat and is left out; a character device is left to the terminal test
    // in of().
    if (::fstat(fd, &info) != 0 || S_ISCHR(info.st_mode)) continue;
    streams_[count_++] = {which, identityOf(fd, info)};
  }
  struct stat info;
  if (use.terminalFd >= 0 && ::fstat(use.terminalFd, &info) == 0 && S_ISCHR(info.st_mode)) {
    terminal_ = true;
    terminalDevice_ = info.st_rdev;
  }
}

OwnStream OwnStreams::of(const struct stat& output, const FileIdentity& identity) const {
  if (S_ISCHR(output.st_mode)) {
    // /dev/tty has a device number of its own, so comparing with the terminal's number alone would
    // miss it.
    const bool terminal = terminal_ && (output.st_rdev == terminalDevice_ ||
                                        output.st_rdev == ::makedev(kTtyMajor, kTtyMinor));
    return terminal ? OwnStream::terminal : OwnStream::none;
  }
  for (int i = 0; i < count_; ++i) {
    if (streams_[i].identity == identity) return streams_[i].which;
  }
  return OwnStream::none;
}

ClosedStreams reserveStandardStreams() {
  ClosedStreams closed;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    closed.streams_ |= 1u << fd;
    // open gives the lowest free number: this one, the ones below being open.
    const int placeholder = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    // A lower number comes back when an earlier open failed: with 0 still free, the open for 1
    // returns 0, which is closed again.
    if (placeholder >= 0 && placeholder != fd) ::close(placeholder);
  }
  return closed;
}

}  // namespace varnok
