// The output of a file being written: whole records gathered in a buffer; a
// full buffer goes to a writer thread while the next one fills. The buffers
// start on a page (page_buffer.hpp) and are of 256 KiB; after 16 hand-overs (4 MiB) they grow, one
// hand-over after another, to 2 MiB, so that a long output is handed over a few hundred times
// rather than thousands (each hand-over a wake-up on both sides).
//
// Without a writer thread (one CPU, or no thread to be had) a buffer handed
// over is written by the main thread when the next one is, so that a failure
// shows at the same point whatever the machine; the buffers stay small, and
// their bytes are still in the cache when written.
//
// A failed write is reported once: its bytes are dropped and the file is cut
// back to the last whole record, so the close that follows neither raises it
// again nor leaves half a record. The records are counted along with the
// bytes, so that the records the file holds after that are known. The screen
// (SCRN:) takes the records one by one instead.
//
// A termination signal while a reader stalls gives the write up: Interruption
// is raised in place of the failure, and what was not written is dropped.
//
// Threads: a buffer handed over and its `Handed` belong to the writer thread
// from flush() until collectWriter() has waited for it, and `writerFailed_` is
// the writer's alone (the main thread's when there is none); everything else
// is the main thread's. The descriptor belongs to the owner, who must stop()
// this before closing it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/control_bytes.hpp"
#include "files/console_device.hpp"
#include "files/page_buffer.hpp"
#include "files/special_bytes.hpp"

namespace varnok {

class BackgroundTask;

// What the records written to a file end with: 13 and 10, 10 alone (LF text),
// or nothing (fixed-length records).
enum class RecordEnd { crLf, lf, none };

// What records read as `ends` end with when written.
constexpr RecordEnd recordEndFor(LineEnds ends) {
  return ends == LineEnds::lf ? RecordEnd::lf : RecordEnd::crLf;
}

class OutputBuffer {
 public:
  OutputBuffer();
  ~OutputBuffer();
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // Starts writing to `fd` at `start`, each record ended with `end`; a
  // `regular` file can be cut back to its whole records after a failure.
  void startFile(int fd, bool regular, RecordEnd end, off_t start = 0);
  // Takes the buffer startFile would take, beforehand: where the memory
  // cannot be had, that is known before a file is made for it.
  void reserve();
  // The screen shows each record on rows of its own. In the buffer they are
  // kept apart by 13 and 10, which no record holds: 13 ends a record read
  // from CR or CR LF text, and 10 one of LF text (fixed-length records come
  // from the command line alone, which has no screen).
  void startScreen(ConsoleDevice& screen);
  // Writes out everything still buffered and waits for it; raises the failure.
  void finish();
  // Stops the writer thread and drops the buffers; harmless when not started.
  void stop();

  // The free part of the buffer, for a caller that writes whole records (each
  // with its line end) into it and then says how many bytes and records it
  // wrote. Empty for the screen, which is given record by record.
  std::size_t room() const { return screen_ == nullptr && out_ ? size_ - used_ : 0; }
  char* space() { return out_.get() + used_; }
  void wrote(std::size_t count, std::size_t records) {
    used_ += count;
    records_ += records;
  }

  // Whether a write failed since the start, and the records given since the
  // start that are known to be in the file: after a failure, all it holds of
  // them. Both stay after stop(), for whoever reports the failure.
  bool writeFailed() const { return writeFailed_; }
  std::uint64_t recordsWritten() const { return committedRecords_; }

  // The bytes of `left` then `right`, then the line end.
  void writeRecord(std::string_view left, std::string_view right) {
    const std::size_t length = left.size() + right.size();
    // Two bytes of line end are written whatever it is, without a test per
    // record; only the line end's own are counted.
    if (used_ + length + 2 > size_) flush();
    char* at = out_.get() + used_;
    at = copyBytes(at, left);
    at = copyBytes(at, right);
    std::memcpy(at, lineEnd_, 2);
    used_ += length + lineEndSize_;
    ++records_;
  }

 private:
  static constexpr std::size_t kFirstSize = 256 * 1024;
  static constexpr std::size_t kLargestSize = 2 * 1024 * 1024;
  static constexpr int kHandOversBeforeGrowing = 16;
  // What every start sets afresh, for a file and for the screen: the buffer
  // in hand, empty, and the counts and failures of the run before forgotten.
  void begin(int fd, bool regular, off_t start, ConsoleDevice* screen, RecordEnd end);
  static char* copyBytes(char* to, std::string_view bytes) {
    if (!bytes.empty()) std::memcpy(to, bytes.data(), bytes.size());
    return to + bytes.size();
  }
  // Hands the full buffer to the writer thread, which goes on to it as soon
  // as it is done with the one handed over before; waits for that one and
  // raises its failure, then goes on with its buffer.
  void flush();
  // Waits for the oldest buffer the writer has (or writes it, without a
  // writer thread); raises its failure.
  void collectWriter();
  [[noreturn]] void failWrite(int error);

  // What the writer is given with a buffer, and what it gives back.
  struct Handed {
    int fd = -1;
    const char* bytes = nullptr;
    std::size_t count = 0;
    std::size_t records = 0;
    int result = 0;  // of writeAll, or kNotWritten
  };
  void writeHanded(Handed& handed);
  std::size_t handedOver() const;           // and not waited for
  static constexpr int kNotWritten = -100;  // dropped after a failure before it

  int fd_ = -1;
  int flagsBefore_ = -1;  // the descriptor's flags as found
  bool regular_ = false;
  ConsoleDevice* screen_ = nullptr;  // set when writing to the screen
  PageBuffer out_;
  std::size_t size_ = 0;  // of out_
  std::size_t used_ = 0;
  std::size_t records_ = 0;  // in out_
  PageBuffer spare_;         // the buffer the writer has, or the next one
  std::size_t spareSize_ = 0;
  std::unique_ptr<BackgroundTask> writer_;
  bool noWriter_ = false;     // the system refused a thread: written on the main one
  Handed handed_[2];          // at most two buffers are the writer's at a time
  int handSlot_ = 0;          // of the next buffer handed over
  int collectSlot_ = 0;       // of the next one waited for
  int handOvers_ = 0;         // counted up to kHandOversBeforeGrowing
  std::size_t deferred_ = 0;  // handed over without a writer thread, not written yet
  bool writerFailed_ = false;
  std::size_t lineEndSize_ = 2;
  // 13 and 10; for LF text a 10 and a byte beyond the record, not counted;
  // for fixed-length records two bytes beyond it.
  char lineEnd_[2] = {static_cast<char>(bytes::kCarriageReturn),
                      static_cast<char>(bytes::kLineFeed)};
  off_t committed_ = 0;                 // bytes of whole records known to be in the file
  std::uint64_t committedRecords_ = 0;  // the records of those bytes, of this run's
  bool writeFailed_ = false;
};

}  // namespace varnok
