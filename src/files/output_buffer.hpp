// The output of a file being written: whole records gathered in a buffer of
// 256 KiB; a full buffer goes to a writer thread while the next one fills. A
// failed write is reported once: its bytes are dropped and the file is cut back
// to the last whole record, so the close that follows neither raises it again
// nor leaves half a record. The screen (SCRN:) takes the records one by one
// instead.
//
// A termination signal while a reader stalls gives the write up: Interruption
// is raised in place of the failure, and what was not written is dropped.
//
// Threads: the buffer handed over and `writeResult_` belong to the writer from
// flush() until collectWriter() has waited for it; everything else is the
// main thread's. The descriptor belongs to the owner, who must stop() this
// before closing it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/control_bytes.hpp"
#include "files/console_device.hpp"
#include "files/special_bytes.hpp"

namespace varnok {

class BackgroundTask;

class OutputBuffer {
 public:
  OutputBuffer();
  ~OutputBuffer();
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // Starts writing to `fd` at `start`; a `regular` file can be cut back to
  // its whole records after a failure.
  void startFile(int fd, bool regular, off_t start = 0);
  void startScreen(ConsoleDevice& screen);
  // How the records written from now on end: 13 and 10, or for LF text 10.
  void setLineEnds(LineEnds ends) {
    lineEndSize_ = ends == LineEnds::lf ? 1 : 2;
    lineEnd_[0] =
        static_cast<char>(ends == LineEnds::lf ? bytes::kLineFeed : bytes::kCarriageReturn);
  }
  std::size_t lineEndSize() const { return lineEndSize_; }
  // Writes out everything still buffered and waits for it; raises the failure.
  void finish();
  // Stops the writer thread and drops the buffers; harmless when not started.
  void stop();

  // The free part of the buffer, for a caller that writes whole records (each
  // with its line end) into it and then says how many bytes it wrote. Empty
  // for the screen, which is given record by record.
  std::size_t room() const { return screen_ == nullptr && out_ ? kSize - used_ : 0; }
  char* space() { return out_.get() + used_; }
  void wrote(std::size_t count) { used_ += count; }
  // Takes back the last `count` bytes written, all since the last writeRecord
  // or wrote.
  void unwrite(std::size_t count) { used_ -= count; }

  // The bytes of `left` then `right`, then the line end.
  void writeRecord(std::string_view left, std::string_view right) {
    const std::size_t length = left.size() + right.size();
    // Two bytes of line end are written whatever it is, without a test per
    // record; only the line end's own are counted.
    if (used_ + length + 2 > kSize) flush();
    char* at = out_.get() + used_;
    at = copyBytes(at, left);
    at = copyBytes(at, right);
    std::memcpy(at, lineEnd_, 2);
    used_ += length + lineEndSize_;
  }

 private:
  static constexpr std::size_t kSize = 256 * 1024;
  static char* copyBytes(char* to, std::string_view bytes) {
    if (!bytes.empty()) std::memcpy(to, bytes.data(), bytes.size());
    return to + bytes.size();
  }
  // Hands the full buffer to the writer thread and goes on with the other one;
  // a failure of the buffer handed over before is raised here.
  void flush();
  void collectWriter();
  [[noreturn]] void failWrite(int error);

  int fd_ = -1;
  int flagsBefore_ = -1;  // the descriptor's flags as found
  bool regular_ = false;
  ConsoleDevice* screen_ = nullptr;  // set when writing to the screen
  std::unique_ptr<char[]> out_;
  std::size_t used_ = 0;
  std::unique_ptr<char[]> spare_;  // the buffer the writer has, or the next one
  std::size_t inFlight_ = 0;
  std::unique_ptr<BackgroundTask> writer_;
  bool noWriter_ = false;  // the system refused a thread: written on the main one
  int writeResult_ = 0;    // of the buffer in flight, once the writer is waited for
  std::size_t lineEndSize_ = 2;
  // 13 and 10; for LF text a 10 and a byte beyond the record, not counted.
  char lineEnd_[2] = {static_cast<char>(bytes::kCarriageReturn),
                      static_cast<char>(bytes::kLineFeed)};
  off_t committed_ = 0;  // bytes of whole records known to be in the file
};

}  // namespace varnok
