#include "files/file_opening.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/failure.hpp"
#include "base/signals.hpp"
#include "files/errno_failures.hpp"

namespace varnok {

namespace {

bool parentExists(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string parent = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  struct stat info;
  return ::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// open(), retried after a signal that is not one to end on.
int openRetrying(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR && (throwIfSignalled(), true));
  return fd;
}

// Another program's lease on a file (file servers take them) would keep an
// open that conflicts with it waiting for the lease-break time, some 45 s,
// and then let it go ahead; opened without blocking, the open is refused at
// once (EWOULDBLOCK), as the lock it is.
constexpr int kNoLeaseWait = O_NONBLOCK;

void setBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

bool isFifo(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// Opens `path` for writing, creating the file where none is there. The file
// is opened by name in its folder, opened first; one made here (O_EXCL: a
// file that appears meanwhile under the name is opened as it is, never taken
// for this run's) is noted in `created` with that folder.
int openOrCreate(const std::string& path, int flags, CreatedFile& created) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const int folderFd = name.empty() || name == "." || name == ".."
                           ? -1
                           : ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    const auto openHere = [&](int how) {
      int fd;
      do {
        fd = ::openat(folderFd, name.c_str(), how, 0666);
      } while (fd < 0 && errno == EINTR && pendingSignal() == 0);
      return fd;
    };
    int fd = openHere(flags | O_CREAT | O_EXCL);
    struct stat info;
    if (fd >= 0 && ::fstat(fd, &info) == 0) {
      created = CreatedFile{folderFd, name, info.st_dev, info.st_ino};
      return fd;
    }
    if (fd < 0 && errno == EEXIST) fd = openHere(flags);
    const int error = errno;
    ::close(folderFd);
    if (fd >= 0) return fd;
    if (error == EINTR) throwIfSignalled();
    errno = error;
    // A symbolic link to a file that does not exist is followed below, as
    // any output name is: the file it names is made, and not noted.
    if (error != ENOENT) return -1;
  }
  // Where the folder cannot be opened, the file's own open says why.
  return openRetrying(path, flags | O_CREAT);
}

}  // namespace

void removeUnwritten(CreatedFile& created) {
  if (created.folderFd < 0) return;
  struct stat info;
  if (::fstatat(created.folderFd, created.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(info.st_mode) && info.st_dev == created.device && info.st_ino == created.inode &&
      info.st_size == 0) {
    ::unlinkat(created.folderFd, created.name.c_str(), 0);
  }
  keepCreated(created);
}

void keepCreated(CreatedFile& created) {
  if (created.folderFd >= 0) ::close(created.folderFd);
  created = CreatedFile{};
}

OpenedFile openForInput(const NameMeaning& meaning) {
  const bool device = meaning.device != Device::none;
  const std::string path = device || meaning.exact ? meaning.path : resolveLetterCase(meaning.path);
  // A FIFO opened to wait would block until a writer comes, deaf to the
  // keyboard; opened without blocking, the reads wait for the writer instead.
  const bool readWithoutBlocking = device || isFifo(path);
  const int fd = openRetrying(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | kNoLeaseWait);
  if (fd >= 0 && !readWithoutBlocking) setBlocking(fd);
  if (fd < 0) {
    const int error = errno;
    if (device) throw Failure{failures::kDeviceUnavailable};
    if (error == ENOENT && !parentExists(path)) throw Failure{failures::kPathNotFound};
    throw openFailed(error, false);
  }
  const OpenedFile opened = takeForRun(fd, Origin::named, Access::read);
  if (opened.regular) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return opened;
}

OpenedFile openForOutput(const NameMeaning& meaning, const RefusedAsOutput& refused,
                         const std::function<void()>& whileWaiting, CreatedFile& created) {
  const bool device = meaning.device != Device::none;
  if (!device && !meaning.exact && refused.input != nullptr) {
    // The name as an input name would be read: other letter case reaching the
    // input is the input, even where the name as typed would make a new file.
    // Looked at without opening it: an open for writing through an overlay
    // would copy a lower layer's file up first.
    const std::string resolved = resolveLetterCase(meaning.path);
    struct stat existing;
    if (::stat(resolved.c_str(), &existing) == 0) {
      const FileIdentity identity = identityOfName(resolved.c_str(), existing);
      if (identity == *refused.input) {
        const OwnStream stream = refused.ownStreams != nullptr
                                     ? refused.ownStreams->of(existing, identity)
                                     : OwnStream::none;
        throw Failure{failures::kOutputIsInput, Stage::none, 0, stream};
      }
    }
  }
  const std::string path =
      device || meaning.exact ? meaning.path : resolveLetterCase(meaning.path, true);
  // Never truncate at open: the file might be the input reached by another way.
  int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
  if (device) flags |= O_NONBLOCK;
  int fd;
  if (!device && isFifo(path)) {
    // No reader yet: opened without blocking, tried again a wait slice
    // later, with the keyboard and the signals heard in between.
    while ((fd = openRetrying(path, flags | O_NONBLOCK)) < 0 && errno == ENXIO) {
      ::poll(nullptr, 0, kWaitSliceMilliseconds);
      throwIfSignalled();
      whileWaiting();
    }
  } else if (device) {
    fd = openRetrying(path, flags | kNoLeaseWait);
  } else {
    fd = openOrCreate(path, flags | kNoLeaseWait, created);
    if (fd >= 0) setBlocking(fd);
  }
  if (fd < 0) {
    if (device) throw Failure{failures::kDeviceUnavailable};
    throw openFailed(errno, true);
  }
  OpenedFile opened;
  try {
    opened = takeForRun(fd, Origin::named, Access::write, refused);
  } catch (...) {
    // Refused (a lock taken meanwhile): the file made for it goes again.
    removeUnwritten(created);
    throw;
  }
  if (device) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return opened;
}

OpenedFile takeForRun(int fd, Origin origin, Access access, const RefusedAsOutput& refused) {
  const bool writing = access == Access::write;
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    if (origin == Origin::standardStream) throw Failure{failures::kDeviceUnavailable};
    throw writing ? openFailed(error, true) : Failure{failures::kNoAccess};
  }
  // A folder opens for reading, but holds no records.
  if (origin == Origin::named && !writing && S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw Failure{failures::kNoAccess, Stage::none, EISDIR};
  }
  const FileBehind behind = fileBehind(fd, info, writing ? O_WRONLY : O_RDONLY);
  const auto refuse = [&](const Failure& failure) {
    ::close(fd);
    if (behind.fd >= 0) ::close(behind.fd);
    throw failure;
  };
  // A stream first: an input read from standard input is that stream too.
  const OwnStream stream = refused.ownStreams != nullptr
                               ? refused.ownStreams->of(info, behind.identity)
                               : OwnStream::none;
  if (stream != OwnStream::none ||
      (refused.input != nullptr && *refused.input == behind.identity)) {
    refuse(Failure{failures::kOutputIsInput, Stage::none, 0, stream});
  }
  if (refused.inputFd >= 0 && mayBeTheInputSeenElsewhere(refused.inputFd, fd)) {
    refuse(Failure{failures::kOutputMayBeInput, Stage::none, EXDEV});
  }
  const bool regular = S_ISREG(info.st_mode);
  if (regular) lockForRun(fd, writing, behind.fd);
  return OpenedFile{fd, behind.identity, regular, regular ? info.st_size : 0, behind.fd};
}

namespace {

// A lock on the whole file, of the open file description: it meets the POSIX
// record locks of other programs (lockf, fcntl) as flock meets flock.
bool setWholeFileLock(int fd, short type) {
  struct flock whole {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

// Both kinds on `fd`; false where one is held against it (what was taken is
// given up again).
bool lockBothKinds(int fd, bool exclusive) {
  // Each kind is taken where the file system has it; any error but a lock
  // held against it means none of that kind to keep (for a standard stream
  // also a descriptor not open the way the lock needs).
  const bool flocked = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
  bool refused = !flocked && errno == EWOULDBLOCK;
  if (!refused && !setWholeFileLock(fd, exclusive ? F_WRLCK : F_RDLCK)) {
    refused = errno == EAGAIN || errno == EACCES;
  }
  if (refused && flocked) ::flock(fd, LOCK_UN);  // a standard stream's file stays open elsewhere
  return !refused;
}

}  // namespace

void lockForRun(int fd, bool exclusive, int behindFd) {
  if (lockBothKinds(fd, exclusive)) {
    if (behindFd < 0 || lockBothKinds(behindFd, exclusive)) return;
    unlockForRun(fd);
  }
  ::close(fd);
  if (behindFd >= 0) ::close(behindFd);
  throw Failure{failures::kLockConflict, Stage::none, EWOULDBLOCK};
}

void unlockForRun(int fd) {
  setWholeFileLock(fd, F_UNLCK);
  ::flock(fd, LOCK_UN);
}

void emptyOutput(const OpenedFile& file) {
  if (!file.regular) return;
  // What it holds now, not at the open: something else may have written into
  // it meanwhile. Only a file with something in it is emptied: ext4 takes the
  // truncation of a file for a rewrite in place and writes the whole file out
  // at its close.
  struct stat info;
  if (::fstat(file.fd, &info) != 0) throw openFailed(errno, true);
  if (info.st_size == 0) return;
  if (::ftruncate(file.fd, 0) != 0) throw openFailed(errno, true);
}

}  // namespace varnok
