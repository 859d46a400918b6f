#include "files/own_streams.hpp"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <utility>

#include "files/file_identity.hpp"

namespace varnok {

namespace {

struct Kept {
  struct Stream {
    OwnStream which;
    FileIdentity identity;
  };
  Stream streams[3];
  int count = 0;
  bool terminal = false;
  dev_t terminalDevice = 0;
};
Kept kept;
unsigned closedStreams = 0;  // bit N: stream N was closed at the start

// The controlling terminal by its generic name, /dev/tty.
constexpr unsigned kTtyMajor = 5;
constexpr unsigned kTtyMinor = 0;

}  // namespace

void keepOutputsOffOwnStreams(OwnStreams streams) {
  kept = Kept{};
  for (const auto& [fd, which] : {std::pair{STDIN_FILENO, OwnStream::standardInput},
                                  std::pair{STDOUT_FILENO, OwnStream::standardOutput},
                                  std::pair{STDERR_FILENO, OwnStream::standardError}}) {
    if (fd == STDOUT_FILENO && !streams.standardOutput) continue;
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISCHR(info.st_mode)) continue;
    kept.streams[kept.count++] = {which, identityOf(fd, info)};
  }
  struct stat info;
  if (streams.terminalFd >= 0 && ::fstat(streams.terminalFd, &info) == 0 && S_ISCHR(info.st_mode)) {
    kept.terminal = true;
    kept.terminalDevice = info.st_rdev;
  }
}

OwnStream ownStreamOf(const struct stat& output, const FileIdentity& identity) {
  if (S_ISCHR(output.st_mode)) {
    const bool terminal = kept.terminal && (output.st_rdev == kept.terminalDevice ||
                                            output.st_rdev == ::makedev(kTtyMajor, kTtyMinor));
    return terminal ? OwnStream::terminal : OwnStream::none;
  }
  for (int i = 0; i < kept.count; ++i) {
    if (kept.streams[i].identity == identity) return kept.streams[i].which;
  }
  return OwnStream::none;
}

void reserveStandardStreams() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    closedStreams |= 1u << fd;
    // open gives the lowest free number: this one, the ones below being open.
    const int placeholder = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (placeholder >= 0 && placeholder != fd) ::close(placeholder);
  }
}

bool closedAtStart(int fd) {
  return fd >= 0 && fd < 3 && (closedStreams & (1u << fd)) != 0;
}

}  // namespace varnok
