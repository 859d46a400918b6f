#include "files/output_buffer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "base/failure.hpp"
#include "base/signals.hpp"
#include "base/write_all.hpp"
#include "files/background_task.hpp"
#include "files/errno_failures.hpp"

namespace varnok {

OutputBuffer::OutputBuffer() = default;

OutputBuffer::~OutputBuffer() {
  stop();
}

void OutputBuffer::startFile(int fd, bool regular, RecordEnd end, off_t start) {
  begin(fd, regular, start, nullptr, end);
  // A file never keeps a write waiting for long; anything else (a FIFO, a
  // pipe, a device) may, as long as its reader likes: see writeAll. The
  // flags belong to the open file, which others may share (a terminal), so
  // they are put back at the end.
  flagsBefore_ = ::fcntl(fd, F_GETFL);
  if (!regular && flagsBefore_ >= 0) ::fcntl(fd, F_SETFL, flagsBefore_ | O_NONBLOCK);
}

void OutputBuffer::startScreen(ConsoleDevice& screen) {
  begin(-1, false, 0, &screen, RecordEnd::crLf);
}

void OutputBuffer::begin(int fd, bool regular, off_t start, ConsoleDevice* screen, RecordEnd end) {
  // The buffer first: where its memory cannot be had, nothing has changed.
  reserve();
  used_ = 0;
  records_ = 0;
  fd_ = fd;
  flagsBefore_ = -1;
  regular_ = regular;
  screen_ = screen;
  noWriter_ = false;
  writerFailed_ = false;  // no writer runs before the first flush
  handSlot_ = collectSlot_ = 0;
  handOvers_ = 0;
  deferred_ = 0;
  committed_ = start;
  committedRecords_ = 0;
  writeFailed_ = false;
  lineEndSize_ = end == RecordEnd::none ? 0 : end == RecordEnd::lf ? 1 : 2;
  lineEnd_[0] = static_cast<char>(end == RecordEnd::lf ? bytes::kLineFeed : bytes::kCarriageReturn);
}

void OutputBuffer::reserve() {
  if (out_ && size_ >= kFirstSize) return;
  out_ = pageBuffer(kFirstSize);
  size_ = kFirstSize;
}

void OutputBuffer::stop() {
  writer_.reset();  // waits for the buffer in flight
  if (fd_ >= 0 && !regular_ && flagsBefore_ >= 0) ::fcntl(fd_, F_SETFL, flagsBefore_);
  flagsBefore_ = -1;
  out_.reset();
  spare_.reset();
  size_ = spareSize_ = 0;
  used_ = 0;
  records_ = 0;
  screen_ = nullptr;
  fd_ = -1;
}

void OutputBuffer::flush() {
  if (used_ == 0) return;
  if (screen_ != nullptr) {
    std::string_view pending(out_.get(), used_);
    used_ = 0;
    committedRecords_ += std::exchange(records_, 0);
    // Each record ends with 13 and 10 (startScreen).
    while (!pending.empty()) {
      const std::size_t end = pending.find("\r\n");
      screen_->showRecord(pending.substr(0, end));
      pending.remove_prefix(end + 2);
    }
    return;
  }
  if (!writer_ && !noWriter_) {
    writer_ = tryBackgroundTask();
    noWriter_ = !writer_;
  }
  if (!spare_) {
    spare_ = tryPageBuffer(kFirstSize);
    spareSize_ = spare_ ? kFirstSize : 0;
  }
  if (!spare_) {  // no memory for a second buffer: written here and now
    if (const int error = writeAll(fd_, out_.get(), used_, true)) failWrite(error);
    committed_ += static_cast<off_t>(used_);
    committedRecords_ += std::exchange(records_, 0);
    used_ = 0;
    return;
  }
  Handed& handed = handed_[handSlot_];
  handed = Handed{fd_, out_.get(), used_, std::exchange(records_, 0), 0};
  if (writer_) {
    writer_->start([this, &handed] { writeHanded(handed); });
  } else {
    ++deferred_;
  }
  handSlot_ ^= 1;
  used_ = 0;
  std::swap(out_, spare_);
  std::swap(size_, spareSize_);
  if (handedOver() > 1) collectWriter();
  // Larger once the output proves long, unless the memory for it cannot be
  // had: the buffer in hand does. Without a writer it stays small.
  if (!writer_) return;
  if (handOvers_ < kHandOversBeforeGrowing) {
    ++handOvers_;
    return;
  }
  const std::size_t grown = std::min(2 * spareSize_, kLargestSize);
  if (size_ < grown) {
    if (PageBuffer larger = tryPageBuffer(grown)) {
      out_ = std::move(larger);
      size_ = grown;
    }
  }
}

std::size_t OutputBuffer::handedOver() const {
  return writer_ ? writer_->pending() : deferred_;
}

void OutputBuffer::writeHanded(Handed& handed) {
  // After a failure nothing more is written: the file is being cut back to
  // the whole records before it.
  handed.result =
      writerFailed_ ? kNotWritten : writeAll(handed.fd, handed.bytes, handed.count, true);
  if (handed.result != 0) writerFailed_ = true;
}

void OutputBuffer::collectWriter() {
  Handed& done = handed_[collectSlot_];
  collectSlot_ ^= 1;
  if (writer_) {
    writer_->waitForOldest();
  } else {
    --deferred_;
    writeHanded(done);
  }
  if (done.result == kNotWritten) return;  // its loss is the failure reported before
  if (done.result != 0) failWrite(done.result);
  committed_ += static_cast<off_t>(done.count);
  committedRecords_ += done.records;
}

void OutputBuffer::finish() {
  if (screen_ != nullptr) {
    flush();
    return;
  }
  while (handedOver() != 0) collectWriter();
  if (used_ == 0) return;
  if (const int error = writeAll(fd_, out_.get(), used_, true)) failWrite(error);
  committed_ += static_cast<off_t>(used_);
  committedRecords_ += std::exchange(records_, 0);
  used_ = 0;
}

void OutputBuffer::failWrite(int error) {
  writeFailed_ = true;
  records_ = 0;
  if (error == kGaveUpForSignal) {
    used_ = 0;  // what the reader took stays with it; the rest is given up
    throwIfSignalled();
  }
  const std::int16_t number = error < 0 ? failures::kDiskFull : transferFailure(error);
  // Dropped, so that the close does not raise the same failure again; and cut
  // back, so that the file holds whole records only. When the cut-back fails
  // too, its failure is the one reported: the file may end in part of a record.
  used_ = 0;
  if (regular_) {
    if (::ftruncate(fd_, committed_) != 0) throw Failure{transferFailure(errno)};
    if (::lseek(fd_, committed_, SEEK_SET) < 0) throw Failure{transferFailure(errno)};
  }
  throw Failure{number, Stage::none, error > 0 ? error : 0};
}

}  // namespace varnok
