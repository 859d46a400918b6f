#include "files/sequential_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "base/failure.hpp"
#include "base/signals.hpp"
#include "files/background_task.hpp"
#include "files/file_names.hpp"

namespace varnok {

namespace {

// Writes all of it, finishing short writes and retrying EINTR. Gives 0 when
// everything was written, the errno of the failure, or -1 when the system
// wrote nothing and gave no reason.
int writeAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, count);
    if (written > 0) {
      bytes += written;
      count -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    return written == 0 ? -1 : errno;
  }
  return 0;
}

bool parentExists(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string parent = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  struct stat info;
  return ::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
}  // namespace

std::int16_t openFailure(int error, bool forWriting) {
  switch (error) {
    case ENOENT:
      return forWriting ? failures::kPathNotFound : failures::kFileNotFound;
    case ENOTDIR:
    case ELOOP:
      return failures::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return failures::kPathFileAccessError;
    case EROFS:
    case ETXTBSY:
    case EWOULDBLOCK:
      return failures::kPermissionDenied;
    case EMFILE:
    case ENFILE:
    case ENOSPC:
    case EDQUOT:
      return forWriting ? failures::kTooManyFiles : failures::kFileNotFound;
    case ENAMETOOLONG:
      return failures::kBadFileName;
    case ENXIO:
    case ENODEV:
      return failures::kDeviceUnavailable;
    case EIO:
      return failures::kDeviceIoError;
    default:
      return forWriting ? failures::kDeviceIoError : failures::kFileNotFound;
  }
}

std::int16_t transferFailure(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return failures::kDiskFull;
    case EISDIR:
      return failures::kPathFileAccessError;
    case EROFS:
    case EACCES:
    case EPERM:
      return failures::kPermissionDenied;
    case ENXIO:
    case ENODEV:
      return failures::kDeviceUnavailable;
    default:
      return failures::kDeviceIoError;
  }
}

class SequentialFile::DescriptorSource : public BufferedSource {
 public:
  DescriptorSource(int fd, ConsoleDevice* console) : fd_(fd), console_(console) {}
  std::size_t read(char* into, std::size_t capacity) override {
    throwIfSignalled();
    if (console_ != nullptr) console_->betweenChunks();
    for (;;) {
      const ssize_t got = ::read(fd_, into, capacity);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno == EINTR) {
        throwIfSignalled();
        continue;
      }
      if (errno == EAGAIN) {
        ::usleep(1000);  // a device opened without blocking that has nothing yet
        throwIfSignalled();
        continue;
      }
      throw Failure{transferFailure(errno)};
    }
  }

 private:
  int fd_;
  ConsoleDevice* console_;
};

// A regular file is read through a window mapped into memory, which saves the
// copy that read() makes. The window after the current one is mapped (and the
// one before unmapped) on a thread of its own meanwhile, so the records never
// wait for the page tables; only these two are mapped at a time, so memory
// stays flat however large the file. What lies beyond the size seen at the open
// (a file still growing) is read with pread.
class SequentialFile::MappedSource : public ByteSource {
 public:
  MappedSource(int fd, off_t size, ConsoleDevice* console)
      : fd_(fd), size_(size), console_(console) {}
  ~MappedSource() override {
    helper_.reset();  // waits for its job
    release(current_);
    release(ahead_);
  }
  std::string_view next() override {
    throwIfSignalled();
    if (console_ != nullptr) console_->betweenChunks();
    const Window finished = std::exchange(current_, Window{});
    if (offset_ < size_) {
      Window window;
      if (helper_ && helper_->busy()) {
        helper_->wait();
        window = std::exchange(ahead_, Window{});
      } else {
        window = map(fd_, offset_, lengthAt(offset_));
      }
      if (window.address != nullptr) {
        current_ = window;
        offset_ += static_cast<off_t>(window.length);
        mapAhead(finished);
        return std::string_view(static_cast<const char*>(window.address), window.length);
      }
      size_ = offset_;  // mapping refused: read from here on
    }
    release(finished);
    if (!buffer_) buffer_.reset(new char[kFallbackBuffer]);
    for (;;) {
      const ssize_t got = ::pread(fd_, buffer_.get(), kFallbackBuffer, offset_);
      if (got >= 0) {
        offset_ += got;
        return std::string_view(buffer_.get(), static_cast<std::size_t>(got));
      }
      if (errno == EINTR) {
        throwIfSignalled();
        continue;
      }
      throw Failure{transferFailure(errno)};
    }
  }

 private:
  static constexpr off_t kWindow = 2 * 1024 * 1024;
  static constexpr std::size_t kFallbackBuffer = 256 * 1024;
  struct Window {
    void* address = nullptr;
    std::size_t length = 0;
  };
  static Window map(int fd, off_t at, std::size_t length) {
    void* address = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, at);
    return address == MAP_FAILED ? Window{} : Window{address, length};
  }
  static void release(const Window& window) {
    if (window.address != nullptr) ::munmap(window.address, window.length);
  }
  std::size_t lengthAt(off_t at) const {
    return static_cast<std::size_t>(std::min<off_t>(kWindow, size_ - at));
  }
  // The next window, mapped while the current one is read; ahead_ is the
  // helper's until it has been waited for.
  void mapAhead(const Window& finished) {
    if (offset_ >= size_) {
      release(finished);
      return;
    }
    if (!helper_) helper_ = std::make_unique<BackgroundTask>();
    const int fd = fd_;
    const off_t at = offset_;
    const std::size_t length = lengthAt(at);
    helper_->start([this, finished, fd, at, length] {
      release(finished);
      ahead_ = map(fd, at, length);
    });
  }

  int fd_;
  off_t size_;
  ConsoleDevice* console_;
  off_t offset_ = 0;
  Window current_;
  Window ahead_;
  std::unique_ptr<BackgroundTask> helper_;
  std::unique_ptr<char[]> buffer_;
};

class SequentialFile::KeyboardSource : public BufferedSource {
 public:
  explicit KeyboardSource(ConsoleDevice& console) : BufferedSource(1), console_(console) {}
  std::size_t read(char* into, std::size_t capacity) override {
    if (capacity == 0) return 0;
    into[0] = static_cast<char>(console_.readKeyByte());
    return 1;
  }

 private:
  ConsoleDevice& console_;
};

SequentialFile::SequentialFile() = default;

SequentialFile::~SequentialFile() {
  // The helper threads first: they use the descriptor, and once it is closed
  // its number may name another file.
  writer_.reset();
  splitter_.reset();
  source_.reset();
  if (fd_ >= 0) ::close(fd_);
}

void SequentialFile::openForReading(std::string_view typed, ConsoleDevice* console) {
  const NameMeaning meaning = interpretName(typed);
  switch (meaning.device) {
    case Device::keyboard:
      if (console == nullptr) throw Failure{failures::kDeviceUnavailable};
      source_ = std::make_unique<KeyboardSource>(*console);
      splitter_ = std::make_unique<RecordSplitter>(*source_);
      mode_ = Mode::reading;
      return;
    case Device::screen:
      throw Failure{failures::kPathFileAccessError};
    default:
      break;
  }
  const bool device = meaning.device != Device::none;
  const std::string path = device ? meaning.path : resolveLetterCase(meaning.path);
  int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
  if (device) flags |= O_NONBLOCK;
  int fd;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR && (throwIfSignalled(), true));
  if (fd < 0) {
    const int error = errno;
    if (device) throw Failure{failures::kDeviceUnavailable};
    if (error == ENOENT && !parentExists(path)) throw Failure{failures::kPathNotFound};
    throw Failure{openFailure(error, false)};
  }
  struct stat info;
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw Failure{failures::kPathFileAccessError};
  }
  if (S_ISREG(info.st_mode)) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  fd_ = fd;
  device_ = info.st_dev;
  inode_ = info.st_ino;
  identified_ = true;
  if (S_ISREG(info.st_mode)) {
    source_ = std::make_unique<MappedSource>(fd, info.st_size, console);
  } else {
    source_ = std::make_unique<DescriptorSource>(fd, console);
  }
  splitter_ = std::make_unique<RecordSplitter>(*source_);
  mode_ = Mode::reading;
}

void SequentialFile::openForWriting(std::string_view typed, const SequentialFile& other,
                                    ConsoleDevice* console) {
  const NameMeaning meaning = interpretName(typed);
  switch (meaning.device) {
    case Device::screen:
      if (console == nullptr) throw Failure{failures::kDeviceUnavailable};
      screen_ = console;
      out_.reset(new char[kOutputBuffer]);
      outUsed_ = 0;
      mode_ = Mode::writing;
      return;
    case Device::keyboard:
      throw Failure{failures::kPathFileAccessError};
    default:
      break;
  }
  const bool device = meaning.device != Device::none;
  const std::string path = device ? meaning.path : resolveLetterCase(meaning.path);
  // Never truncate at open: the file might be the input reached by another way.
  int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
  flags |= device ? O_NONBLOCK : O_CREAT;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR && (throwIfSignalled(), true));
  if (fd < 0) {
    if (device) throw Failure{failures::kDeviceUnavailable};
    throw Failure{openFailure(errno, true)};
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    throw Failure{openFailure(error, true)};
  }
  if (other.identified_ && other.isOpen() && other.device_ == info.st_dev &&
      other.inode_ == info.st_ino) {
    ::close(fd);
    throw Failure{failures::kFileAlreadyOpen};
  }
  regular_ = S_ISREG(info.st_mode);
  // Only a file with something in it is emptied: ext4 takes the truncation of
  // a file for a rewrite in place and writes the whole file out at its close.
  if (regular_ && info.st_size != 0 && ::ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    throw Failure{openFailure(error, true)};
  }
  if (device) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  device_ = info.st_dev;
  inode_ = info.st_ino;
  identified_ = true;
  committed_ = 0;
  out_.reset(new char[kOutputBuffer]);
  outUsed_ = 0;
  mode_ = Mode::writing;
}

void SequentialFile::notOpenFor() {
  throw Failure{failures::kBadFileNameOrNumber};
}

void SequentialFile::flush() {
  if (outUsed_ == 0) return;
  if (screen_ != nullptr) {
    std::string_view pending(out_.get(), outUsed_);
    outUsed_ = 0;
    while (!pending.empty()) {
      const std::size_t end = pending.find("\r\n");
      screen_->showRecord(pending.substr(0, end));
      pending.remove_prefix(end + 2);
    }
    return;
  }
  collectWriter();
  if (!writer_) {
    writer_ = std::make_unique<BackgroundTask>();
    spare_.reset(new char[kOutputBuffer]);
  }
  const char* bytes = out_.get();
  const std::size_t count = outUsed_;
  const int fd = fd_;
  writer_->start([this, fd, bytes, count] { writeResult_ = writeAll(fd, bytes, count); });
  inFlight_ = outUsed_;
  std::swap(out_, spare_);
  outUsed_ = 0;
}

void SequentialFile::collectWriter() {
  if (!writer_ || !writer_->busy()) return;
  writer_->wait();
  const int error = writeResult_;
  const std::size_t written = inFlight_;
  inFlight_ = 0;
  if (error != 0) failWrite(error);
  committed_ += static_cast<off_t>(written);
}

void SequentialFile::finishWriting() {
  if (screen_ != nullptr) {
    flush();
    return;
  }
  collectWriter();
  if (outUsed_ == 0) return;
  if (const int error = writeAll(fd_, out_.get(), outUsed_)) failWrite(error);
  committed_ += static_cast<off_t>(outUsed_);
  outUsed_ = 0;
}

void SequentialFile::failWrite(int error) {
  const std::int16_t number = error < 0 ? failures::kDiskFull : transferFailure(error);
  // Dropped, so that the close does not raise the same failure again; and cut
  // back, so that the file holds whole records only.
  outUsed_ = 0;
  if (regular_ && ::ftruncate(fd_, committed_) == 0) ::lseek(fd_, committed_, SEEK_SET);
  throw Failure{number};
}

void SequentialFile::close(bool syncToDisk) {
  if (mode_ == Mode::closed) return;
  std::optional<Failure> failure;
  if (mode_ == Mode::writing) {
    try {
      finishWriting();
      if (syncToDisk && fd_ >= 0 && regular_) ::fsync(fd_);
    } catch (const Failure& raised) {
      failure = raised;
    }
    writer_.reset();
  }
  // Before the descriptor goes: the window mapped ahead is mapped from it.
  splitter_.reset();
  source_.reset();
  if (fd_ >= 0) {
    const int result = ::close(fd_);
    if (result != 0 && errno != EINTR && mode_ == Mode::writing && !failure) {
      failure = Failure{transferFailure(errno)};
    }
    fd_ = -1;
  }
  mode_ = Mode::closed;
  identified_ = false;
  regular_ = false;
  screen_ = nullptr;
  out_.reset();
  spare_.reset();
  outUsed_ = 0;
  if (failure) throw *failure;
}

void closeAllFiles(SequentialFile& first, SequentialFile& second, bool syncToDisk) {
  try {
    first.close(syncToDisk);
  } catch (...) {
    try {
      second.close(syncToDisk);
    } catch (...) {
    }
    throw;
  }
  second.close(syncToDisk);
}

}  // namespace varnok
