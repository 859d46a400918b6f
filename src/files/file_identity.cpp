#include "files/file_identity.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/mount_table.hpp"

namespace varnok {

namespace {

constexpr long kOverlayMagic = 0x794c7630;  // OVERLAYFS_SUPER_MAGIC
constexpr long kFuseMagic = 0x65735546;     // FUSE_SUPER_MAGIC
// An overlay may have another overlay's mount as a layer (a container inside
// a container); a few are followed down.
constexpr int kMostOverlaysDeep = 4;

std::string contentOf(const char* path) {
  std::string content;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return content;
  char chunk[4096];
  ssize_t got;
  while ((got = ::read(fd, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) content.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return content;
}

// The mount a descriptor's file was reached through, -1 where unknown.
int mountIdOf(int fd) {
  const std::string info = contentOf(("/proc/self/fdinfo/" + std::to_string(fd)).c_str());
  const std::size_t at = info.find("mnt_id:");
  if (at == std::string::npos) return -1;
  return std::atoi(info.c_str() + at + 7);
}

std::optional<ViewMount> viewMount(int mountId) {
  const std::string table = contentOf("/proc/self/mountinfo");
  const std::string id = std::to_string(mountId) + ' ';
  std::size_t start = 0;
  for (std::size_t end; start < table.size(); start = end + 1) {
    end = table.find('\n', start);
    if (end == std::string::npos) end = table.size();
    const std::string_view line(table.data() + start, end - start);
    if (line.substr(0, id.size()) == id) return viewMountOf(line);
  }
  return std::nullopt;
}

// Whether a layer's file is the one an overlay shows as `seen`: the overlay
// shows the layer's size, owner and times, only its device (and for a
// copied-up file its inode number) are its own.
bool shownAs(const struct stat& layer, const struct stat& seen) {
  return S_ISREG(layer.st_mode) && layer.st_mode == seen.st_mode && layer.st_uid == seen.st_uid &&
         layer.st_gid == seen.st_gid && layer.st_size == seen.st_size &&
         layer.st_mtim.tv_sec == seen.st_mtim.tv_sec &&
         layer.st_mtim.tv_nsec == seen.st_mtim.tv_nsec &&
         layer.st_ctim.tv_sec == seen.st_ctim.tv_sec &&
         layer.st_ctim.tv_nsec == seen.st_ctim.tv_nsec;
}

struct LayerFile {
  std::string path;
  struct stat info;
};

bool showsOtherFolders(long type) {
  return type == kOverlayMagic || type == kFuseMagic;
}

// The file of the layer that a regular file seen through an overlay lives on,
// found as the overlay finds it: under the same name in the first layer that
// holds the name. Not found where the layers are out of reach (named relative
// to another folder, or in another mount namespace: a container's) or the
// name leads elsewhere in a lower layer (a folder renamed on the overlay).
// Through FUSE, the file of the same name and inode number in the folder the
// mount names as its source, where it names one (bindfs does).
std::optional<LayerFile> fileInLayer(int fd, const struct stat& seen) {
  struct statfs system;
  if (!S_ISREG(seen.st_mode) || ::fstatfs(fd, &system) != 0 ||
      !showsOtherFolders(static_cast<long>(system.f_type))) {
    return std::nullopt;
  }
  const int mountId = mountIdOf(fd);
  const std::optional<ViewMount> view = mountId < 0 ? std::nullopt : viewMount(mountId);
  if (!view) return std::nullopt;
  char link[PATH_MAX];
  const ssize_t length =
      ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof link) return std::nullopt;
  const std::string path(link, static_cast<std::size_t>(length));
  const std::string& at = view->mountPoint;
  const std::size_t inside = at == "/" ? 0 : at.size();
  if (path.compare(0, at.size(), at) != 0 || (inside < path.size() && path[inside] != '/')) {
    return std::nullopt;
  }
  const std::string name = (view->root == "/" ? "" : view->root) + path.substr(inside);
  for (const std::string& layer : view->layers) {
    if (layer.empty() || layer[0] != '/') return std::nullopt;
    struct stat info;
    if (::lstat((layer + name).c_str(), &info) != 0) {
      if (errno == ENOENT) continue;
      return std::nullopt;
    }
    if (!shownAs(info, seen) || (view->sameInodes && info.st_ino != seen.st_ino)) {
      return std::nullopt;
    }
    return LayerFile{layer + name, info};
  }
  return std::nullopt;
}

std::optional<LayerFile> deepestFileBehind(int fd, const struct stat& info) {
  std::optional<LayerFile> behind = fileInLayer(fd, info);
  for (int depth = 1; behind && depth < kMostOverlaysDeep; ++depth) {
    const int next = ::open(behind->path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) break;
    std::optional<LayerFile> deeper = fileInLayer(next, behind->info);
    ::close(next);
    if (!deeper) break;
    behind = std::move(deeper);
  }
  return behind;
}

// The kinds of file system whose device and inode numbers name one file
// however it is reached: a file shows them on every mount of it.
bool identityHolds(long type) {
  switch (static_cast<unsigned long>(type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
    case 0xF2F52010:  // f2fs
    case 0xCA451A4E:  // bcachefs
    case 0x2FC12FC1:  // zfs
    case 0x3153464A:  // jfs
    case 0x52654973:  // reiserfs
    case 0x4D44:      // vfat, msdos
    case 0x2011BAB0:  // exfat
    case 0x7366746E:  // ntfs3
    case 0x73717368:  // squashfs
    case 0x9660:      // iso9660
    case 0x15013346:  // udf
    case 0x9FA0:      // proc
    case 0x62656572:  // sysfs
      return true;
    default:
      return false;
  }
}

constexpr std::size_t kBytesLookedAt = 64 * 1024;

// The first bytes of the file `fd` has open, however far it has read; -1
// where they cannot be read.
ssize_t readFirstBytes(int fd, char* into) {
  std::size_t got = 0;
  while (got < kBytesLookedAt) {
    const ssize_t more = ::pread(fd, into + got, kBytesLookedAt - got, static_cast<off_t>(got));
    if (more < 0 && errno == EINTR) continue;
    if (more < 0) return -1;
    if (more == 0) break;
    got += static_cast<std::size_t>(more);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

bool mayBeTheInputSeenElsewhere(int inputFd, int outputFd) {
  struct stat input;
  struct stat output;
  if (::fstat(inputFd, &input) != 0 || ::fstat(outputFd, &output) != 0 || !S_ISREG(input.st_mode) ||
      !S_ISREG(output.st_mode)) {
    return false;
  }
  struct statfs inputSystem;
  struct statfs outputSystem;
  if (::fstatfs(inputFd, &inputSystem) == 0 && ::fstatfs(outputFd, &outputSystem) == 0 &&
      identityHolds(static_cast<long>(inputSystem.f_type)) &&
      identityHolds(static_cast<long>(outputSystem.f_type))) {
    return false;
  }
  const int inputMount = mountIdOf(inputFd);
  if (inputMount >= 0 && inputMount == mountIdOf(outputFd)) return false;
  // The output is open for writing only: looked at through a reading open
  // of the same file, not of a name that may lead elsewhere by now.
  int reader;
  do {
    reader = ::open(("/proc/self/fd/" + std::to_string(outputFd)).c_str(),
                    O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (reader < 0 && errno == EINTR);
  if (reader < 0) return true;
  const std::unique_ptr<char[]> outputStart(new char[kBytesLookedAt]);
  const ssize_t outputBytes = readFirstBytes(reader, outputStart.get());
  ::close(reader);
  if (outputBytes == 0) return false;
  const std::unique_ptr<char[]> inputStart(new char[kBytesLookedAt]);
  const ssize_t inputBytes = readFirstBytes(inputFd, inputStart.get());
  if (outputBytes < 0 || inputBytes < 0) return true;
  return std::memcmp(inputStart.get(), outputStart.get(),
                     static_cast<std::size_t>(std::min(inputBytes, outputBytes))) == 0;
}

FileBehind fileBehind(int fd, const struct stat& info, int flags) {
  const std::optional<LayerFile> behind = deepestFileBehind(fd, info);
  if (!behind) return FileBehind{FileIdentity{info.st_dev, info.st_ino}, -1};
  FileBehind found{FileIdentity{behind->info.st_dev, behind->info.st_ino}, -1};
  int opened;
  do {
    opened = ::open(behind->path.c_str(),
                    (flags & O_ACCMODE) | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
  } while (opened < 0 && errno == EINTR);
  struct stat now;
  if (opened >= 0 && ::fstat(opened, &now) == 0 && now.st_dev == found.identity.device &&
      now.st_ino == found.identity.inode) {
    found.fd = opened;
  } else if (opened >= 0) {
    ::close(opened);  // renamed meanwhile: another file now
  }
  return found;
}

FileIdentity identityOf(int fd, const struct stat& info) {
  const std::optional<LayerFile> behind = deepestFileBehind(fd, info);
  return behind ? FileIdentity{behind->info.st_dev, behind->info.st_ino}
                : FileIdentity{info.st_dev, info.st_ino};
}

FileIdentity identityOfName(const char* path, const struct stat& info) {
  struct statfs system;
  if (!S_ISREG(info.st_mode) || ::statfs(path, &system) != 0 ||
      !showsOtherFolders(static_cast<long>(system.f_type))) {
    return FileIdentity{info.st_dev, info.st_ino};
  }
  const int seen = ::open(path, O_PATH | O_CLOEXEC);
  struct stat now;
  if (seen < 0 || ::fstat(seen, &now) != 0) {
    if (seen >= 0) ::close(seen);
    return FileIdentity{info.st_dev, info.st_ino};
  }
  const FileIdentity identity = identityOf(seen, now);
  ::close(seen);
  return identity;
}

}  // namespace varnok
