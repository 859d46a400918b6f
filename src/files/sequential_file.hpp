// A text file read or written record by record through a large buffer over a
// POSIX descriptor, or one of the console devices. Errors become the failure
// numbers of the file table. A failed write is reported once: its bytes are
// dropped from the buffer and the file is cut back to the last whole record, so
// the close that follows neither raises it again nor leaves half a record.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "files/record_splitter.hpp"

namespace varnok {

// The console as the KYBD: and SCRN: devices see it.
class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  virtual std::uint8_t readKeyByte() = 0;
  virtual void showRecord(std::string_view record) = 0;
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

  bool atEnd();
  std::string_view readRecord();
  // The bytes of `left` then `right`, then 13 and 10.
  void writeRecord(std::string_view left, std::string_view right = {});

 private:
  enum class Mode { closed, reading, writing };
  class DescriptorSource;
  class KeyboardSource;
  class MappedSource;
  void flush();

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
  off_t committed_ = 0;  // bytes of whole records known to be in the file
};

// Closes both; both are closed even when the first fails, and the first failure is raised.
void closeAllFiles(SequentialFile& first, SequentialFile& second, bool syncToDisk = false);

// The failure number of an errno from an open, a read or a write.
std::int16_t openFailure(int error, bool forWriting);
std::int16_t transferFailure(int error);

}  // namespace varnok
