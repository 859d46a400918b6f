#include "files/file_identity.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

bool isOctal(char c) {
  return c >= '0' && c <= '7';
}

// A word of /proc/self/mountinfo as it was given: "\ooo" is the byte of that
// octal number, a backslash before anything else stands for what follows.
std::string unescaped(std::string_view word) {
  std::string plain;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '\\' || i + 1 == word.size()) {
      plain += word[i];
    } else if (i + 3 < word.size() && isOctal(word[i + 1]) && isOctal(word[i + 2]) &&
               isOctal(word[i + 3])) {
      plain += static_cast<char>((word[i + 1] - '0') * 64 + (word[i + 2] - '0') * 8 +
                                 (word[i + 3] - '0'));
      i += 3;
    } else {
      plain += word[++i];
    }
  }
  return plain;
}

// The pieces of `text` between the `separator`s not escaped by a backslash.
std::vector<std::string_view> piecesOf(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] == '\\') {
      ++i;
    } else if (i == text.size() || text[i] == separator) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

// A mount that shows the files of folders elsewhere: an overlay's layers, or
// the folder a FUSE pass-through (bindfs) names as its source.
struct ViewMount {
  std::string mountPoint;
  std::string root;                 // of the mount, within what it shows
  std::vector<std::string> layers;  // the upper first, then the lower ones in order
  // A pass-through shows its source's inode numbers; an overlay shows a
  // copied-up file under the number of the file it was copied from.
  bool sameInodes = false;
};

std::optional<ViewMount> viewMount(int mountId) {
  const std::string table = contentOf("/proc/self/mountinfo");
  const std::string id = std::to_string(mountId) + ' ';
  for (std::string_view line : piecesOf(table, '\n')) {
    if (line.substr(0, id.size()) != id) continue;
    const std::vector<std::string_view> words = piecesOf(line, ' ');
    std::size_t dash = 0;
    while (dash < words.size() && words[dash] != "-") ++dash;
    if (words.size() < 5 || dash + 3 >= words.size()) return std::nullopt;
    ViewMount view{unescaped(words[4]), unescaped(words[3]), {}};
    const std::string_view type = words[dash + 1];
    if (type == "fuse" || type.substr(0, 5) == "fuse.") {
      view.layers.push_back(unescaped(words[dash + 2]));
      view.sameInodes = true;
      return view;
    }
    if (type != "overlay") return std::nullopt;
    std::vector<std::string> lower;
    for (std::string_view option : piecesOf(words[dash + 3], ',')) {
      if (option.substr(0, 9) == "upperdir=") {
        view.layers.push_back(unescaped(option.substr(9)));
      } else if (option.substr(0, 10) == "lowerdir+=") {
        lower.push_back(unescaped(option.substr(10)));
      } else if (option.substr(0, 9) == "lowerdir=") {
        // After "::" come the layers that only hold data, never shown by name.
        for (std::string_view layer : piecesOf(option.substr(9), ':')) {
          if (layer.empty()) break;
          lower.push_back(unescaped(layer));
        }
      }
    }
    for (std::string& layer : lower) view.layers.push_back(std::move(layer));
    return view;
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

}  // namespace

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
