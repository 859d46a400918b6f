#include "files/sequential_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "base/failure.hpp"
#include "files/byte_sources.hpp"
#include "files/errno_failures.hpp"
#include "files/file_names.hpp"

namespace varnok {

namespace {

// A regular file is read from its start to its end. One that reports no size
// is read as a pipe is, to the end of what it yields: the system's
// pseudo-files (/proc, /sys) say 0 and hold text all the same, and a size
// below what was read would be a file cut short.
std::unique_ptr<ByteSource> makeSource(int fd, bool regular, off_t size, ConsoleDevice* console) {
  if (regular && size > 0) return std::make_unique<FileSource>(fd, console);
  return std::make_unique<DescriptorSource>(fd, console);
}

// A descriptor of our own for the standard stream `standardFd`, kept apart
// from 0-2 (closed at exec, as every file this program opens).
int ownCopyOf(int standardFd) {
  const int fd = ::fcntl(standardFd, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) throw Failure{failures::kDeviceUnavailable};
  return fd;
}

}  // namespace

SequentialFile::SequentialFile() = default;

SequentialFile::~SequentialFile() {
  release();
}

void SequentialFile::release() {
  // The writer thread first: it uses the descriptor, and once it is closed
  // its number may name another file.
  output_.stop();
  splitter_.reset();
  source_.reset();
  removeUnwritten(created_);
  if (fd_ >= 0) closeDescriptor();
  fd_ = -1;
  sizeToRead_ = -1;
}

void SequentialFile::openForReading(std::string_view typed, ConsoleDevice* console, LineEnds ends,
                                    NameRules rules) {
  const NameMeaning meaning = interpretName(typed, rules);
  switch (meaning.device) {
    case Device::keyboard:
      if (console == nullptr) throw Failure{failures::kDeviceUnavailable};
      source_ = std::make_unique<KeyboardSource>(*console);
      splitter_ = std::make_unique<RecordSplitter>(*source_, ends);
      mode_ = Mode::reading;
      return;
    case Device::screen:
      throw Failure{failures::kNoAccess};
    default:
      break;
  }
  const OpenedFile opened = openForInput(meaning);
  fd_ = opened.fd;
  behindFd_ = opened.behindFd;
  identity_ = opened.identity;
  identified_ = true;
  sizeToRead_ = opened.regular ? opened.size : -1;
  source_ = makeSource(opened.fd, opened.regular, opened.size, console);
  splitter_ = std::make_unique<RecordSplitter>(*source_, ends);
  mode_ = Mode::reading;
}

void SequentialFile::openForWriting(std::string_view typed, const SequentialFile& other,
                                    const OwnStreams& own, ConsoleDevice* console, RecordEnd end,
                                    NameRules rules) {
  const NameMeaning meaning = interpretName(typed, rules);
  switch (meaning.device) {
    case Device::screen:
      if (console == nullptr) throw Failure{failures::kDeviceUnavailable};
      output_.startScreen(*console);
      mode_ = Mode::writing;
      return;
    case Device::keyboard:
      throw Failure{failures::kNoAccess};
    default:
      break;
  }
  output_.reserve();
  const bool otherKnown = other.identified_ && other.isOpen();
  const RefusedAsOutput refused{.input = otherKnown ? &other.identity_ : nullptr,
                                .ownStreams = &own,
                                .inputFd = otherKnown ? other.fd_ : -1};
  const OpenedFile opened = openForOutput(
      meaning, refused,
      [console] {
        if (console != nullptr) console->betweenChunks();
      },
      created_);
  fd_ = opened.fd;
  behindFd_ = opened.behindFd;
  identity_ = opened.identity;
  identified_ = true;
  regular_ = opened.regular;
  toEmpty_ = opened;
  output_.startFile(opened.fd, opened.regular, end);
  mode_ = Mode::writing;
}

void SequentialFile::beginWriting() {
  if (mode_ != Mode::writing) notOpenFor();
  keepCreated(created_);
  if (toEmpty_.fd < 0) return;
  const OpenedFile file = std::exchange(toEmpty_, OpenedFile{});
  emptyOutput(file);
}

void SequentialFile::openStandardInput(LineEnds ends, ConsoleDevice* console) {
  const OpenedFile opened =
      takeForRun(ownCopyOf(STDIN_FILENO), Origin::standardStream, Access::read);
  streamLocked_ = opened.regular;
  fd_ = opened.fd;
  behindFd_ = opened.behindFd;
  identity_ = opened.identity;
  identified_ = true;
  // Read as a file only from its start: a shell may hand over a file partly read.
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  const bool fromStart = at == 0;
  sizeToRead_ = opened.regular && at >= 0 && at <= opened.size ? opened.size - at : -1;
  source_ = makeSource(fd_, opened.regular && fromStart, opened.size, console);
  splitter_ = std::make_unique<RecordSplitter>(*source_, ends);
  mode_ = Mode::reading;
}

void SequentialFile::openStandardOutput(const SequentialFile& other, RecordEnd end) {
  // Only the input is held against it. Standard output is where the user
  // sent the records, whatever else shares its file (2>&1); and its content
  // is not looked into: the shell empties it itself, and writing through it is
  // the way past that check where two mounts cannot tell their files apart.
  const bool otherKnown = other.identified_ && other.isOpen();
  const OpenedFile opened =
      takeForRun(ownCopyOf(STDOUT_FILENO), Origin::standardStream, Access::write,
                 {.input = otherKnown ? &other.identity_ : nullptr});
  streamLocked_ = opened.regular;
  fd_ = opened.fd;
  behindFd_ = opened.behindFd;
  identity_ = opened.identity;
  identified_ = true;
  regular_ = opened.regular;
  // Whole records are cut back to from where this run began writing: after
  // what the file held when it is appended to (>>).
  const int flags = ::fcntl(fd_, F_GETFL);
  const off_t start = !regular_                            ? 0
                      : (flags >= 0 && (flags & O_APPEND)) ? opened.size
                                                           : ::lseek(fd_, 0, SEEK_CUR);
  output_.startFile(fd_, regular_, end, start < 0 ? 0 : start);
  mode_ = Mode::writing;
}

int SequentialFile::closeDescriptor() {
  // A standard stream's file stays open in whoever handed it over, and with
  // it the locks: given up here, as a named file's go with its close.
  if (std::exchange(streamLocked_, false)) unlockForRun(fd_);
  // The layer's file is this program's own: its close gives up its locks.
  if (behindFd_ >= 0) ::close(std::exchange(behindFd_, -1));
  return ::close(fd_);
}

void SequentialFile::notOpenFor() {
  throw Failure{failures::kFileNotOpen};
}

void SequentialFile::close(bool syncToDisk) {
  if (mode_ == Mode::closed) return;
  std::optional<Failure> failure;
  std::optional<Interruption> interruption;  // a signal gave up the writing out
  if (mode_ == Mode::writing) {
    try {
      output_.finish();
      // A restart asks the system to write its buffered data out to the disk
      // before the run starts afresh (the disk reset). That request has no
      // failure of its own: the restart claims nothing about the output, and
      // what the close itself cannot write is reported as any close's is.
      if (syncToDisk && fd_ >= 0 && regular_) (void)::fsync(fd_);
    } catch (const Failure& raised) {
      failure = raised;
    } catch (const Interruption& raised) {
      interruption = raised;
    }
    output_.stop();
  }
  splitter_.reset();
  source_.reset();
  // While the file is still open and locked, so that no other run has
  // written into it.
  removeUnwritten(created_);
  if (fd_ >= 0) {
    const int result = closeDescriptor();
    if (result != 0 && errno != EINTR && mode_ == Mode::writing && !failure) {
      failure = Failure{transferFailure(errno)};
    }
    fd_ = -1;
  }
  mode_ = Mode::closed;
  identified_ = false;
  regular_ = false;
  toEmpty_ = OpenedFile{};
  if (failure) throw *failure;
  if (interruption) throw *interruption;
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
