// A text file read or written record by record through a large buffer over a
// POSIX descriptor, or one of the console devices. Errors become the failure
// numbers of the file table. A failed write is reported once: its bytes are
// dropped from the buffer and the file is cut back to the last whole record, so
// the close that follows neither raises it again nor leaves half a record.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "files/record_splitter.hpp"

namespace varnok {
class BackgroundTask;
}

namespace varnok {

// The console as the KYBD: and SCRN: devices see it.
class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  virtual std::uint8_t readKeyByte() = 0;
  virtual void showRecord(std::string_view record) = 0;
  // Called between stretches of input, so that a record that never ends (a
  // device giving only dropped bytes) still lets a signal or Ctrl+C through.
  virtual void betweenChunks() {}
};

class SequentialFile {
 public:
  SequentialFile();
  ~SequentialFile();
  SequentialFile(const SequentialFile&) = delete;
  SequentialFile& operator=(const SequentialFile&) = delete;

  void openForReading(std::string_view name, ConsoleDevice* console);
  // Creates the file or empties it, but only after making sure that it is not
  // the file `other` has open (55), however it was reached.
  void openForWriting(std::string_view name, const SequentialFile& other, ConsoleDevice* console);
  bool isOpen() const { return mode_ != Mode::closed; }
  // Writes out what is buffered and closes; nothing happens when not open. The
  // descriptor is closed even when writing out fails.
  void close(bool syncToDisk = false);

  bool atEnd() {
    if (mode_ != Mode::reading) notOpenFor();
    return splitter_->atEnd();
  }
  std::string_view readRecord() {
    if (mode_ != Mode::reading) notOpenFor();
    return splitter_->readRecord();
  }
  // The usual records at hand, for a caller that splits them itself; see
  // RecordSplitter::unread.
  std::string_view unreadInput() const {
    return mode_ == Mode::reading ? splitter_->unread() : std::string_view();
  }
  void skipInput(std::size_t count) { splitter_->skip(count); }
  // The free part of the output buffer, for a caller that writes whole records
  // (each ended by 13 and 10) into it and then says how many bytes it wrote.
  // Empty for the screen, which is given record by record.
  std::size_t outputRoom() const {
    return mode_ == Mode::writing && screen_ == nullptr ? kOutputBuffer - outUsed_ : 0;
  }
  char* outputSpace() { return out_.get() + outUsed_; }
  void wroteIntoSpace(std::size_t count) { outUsed_ += count; }
  // The bytes of `left` then `right`, then 13 and 10.
  void writeRecord(std::string_view left, std::string_view right = {}) {
    if (mode_ != Mode::writing) notOpenFor();
    const std::size_t needed = left.size() + right.size() + 2;
    if (outUsed_ + needed > kOutputBuffer) flush();
    char* at = out_.get() + outUsed_;
    at = copyBytes(at, left);
    at = copyBytes(at, right);
    at[0] = static_cast<char>(bytes::kCarriageReturn);
    at[1] = static_cast<char>(bytes::kLineFeed);
    outUsed_ += needed;
  }

 private:
  enum class Mode { closed, reading, writing };
  static constexpr std::size_t kOutputBuffer = 256 * 1024;
  static char* copyBytes(char* to, std::string_view bytes) {
    if (!bytes.empty()) std::memcpy(to, bytes.data(), bytes.size());
    return to + bytes.size();
  }
  [[noreturn]] static void notOpenFor();
  class DescriptorSource;
  class KeyboardSource;
  class MappedSource;
  // Hands the full buffer to the writer thread and goes on with the other one;
  // a failure of the buffer handed over before is raised here.
  void flush();
  void collectWriter();
  void finishWriting();
  [[noreturn]] void failWrite(int error);

  Mode mode_ = Mode::closed;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool identified_ = false;
  bool regular_ = false;
  ConsoleDevice* screen_ = nullptr;  // set when writing to the screen
  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<RecordSplitter> splitter_;
  std::unique_ptr<char[]> out_;
  std::size_t outUsed_ = 0;
  std::unique_ptr<char[]> spare_;  // the buffer the writer has, or the next one
  std::size_t inFlight_ = 0;
  std::unique_ptr<BackgroundTask> writer_;
  int writeResult_ = 0;  // of the buffer in flight, once the writer is waited for
  off_t committed_ = 0;  // bytes of whole records known to be in the file
};

// Closes both; both are closed even when the first fails, and the first failure is raised.
void closeAllFiles(SequentialFile& first, SequentialFile& second, bool syncToDisk = false);

// The failure number of an errno from an open, a read or a write.
std::int16_t openFailure(int error, bool forWriting);
std::int16_t transferFailure(int error);

}  // namespace varnok
