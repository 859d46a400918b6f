#include "files/output_buffer.hpp"

#include <fcntl.h>
#include <unistd.h>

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

void OutputBuffer::startFile(int fd, bool regular, off_t start) {
  noWriter_ = false;
  // A file never keeps a write waiting for long; anything else (a FIFO, a
  // pipe, a device) may, as long as its reader likes: see writeAll. The
  // flags belong to the open file, which others may share (a terminal), so
  // they are put back at the end.
  flagsBefore_ = ::fcntl(fd, F_GETFL);
  if (!regular && flagsBefore_ >= 0) ::fcntl(fd, F_SETFL, flagsBefore_ | O_NONBLOCK);
  fd_ = fd;
  regular_ = regular;
  screen_ = nullptr;
  committed_ = start;
  out_.reset(new char[kSize]);
  used_ = 0;
}

void OutputBuffer::startScreen(ConsoleDevice& screen) {
  fd_ = -1;
  regular_ = false;
  screen_ = &screen;
  out_.reset(new char[kSize]);
  used_ = 0;
}

void OutputBuffer::stop() {
  writer_.reset();  // waits for the buffer in flight
  if (fd_ >= 0 && !regular_ && flagsBefore_ >= 0) ::fcntl(fd_, F_SETFL, flagsBefore_);
  flagsBefore_ = -1;
  out_.reset();
  spare_.reset();
  used_ = 0;
  inFlight_ = 0;
  screen_ = nullptr;
  fd_ = -1;
}

void OutputBuffer::flush() {
  if (used_ == 0) return;
  if (screen_ != nullptr) {
    std::string_view pending(out_.get(), used_);
    used_ = 0;
    while (!pending.empty()) {
      const std::size_t end = pending.find(lineEndSize_ == 2 ? "\r\n" : "\n");
      screen_->showRecord(pending.substr(0, end));
      pending.remove_prefix(end + lineEndSize_);
    }
    return;
  }
  collectWriter();
  if (!writer_ && !noWriter_) {
    writer_ = tryBackgroundTask();
    noWriter_ = !writer_;
    if (writer_) spare_.reset(new char[kSize]);
  }
  if (!writer_) {  // no thread to be had: written here and now
    if (const int error = writeAll(fd_, out_.get(), used_, true)) failWrite(error);
    committed_ += static_cast<off_t>(used_);
    used_ = 0;
    return;
  }
  const char* bytes = out_.get();
  const std::size_t count = used_;
  const int fd = fd_;
  writer_->start([this, fd, bytes, count] { writeResult_ = writeAll(fd, bytes, count, true); });
  inFlight_ = used_;
  std::swap(out_, spare_);
  used_ = 0;
}

void OutputBuffer::collectWriter() {
  if (!writer_ || !writer_->busy()) return;
  writer_->wait();
  const int error = writeResult_;
  const std::size_t written = inFlight_;
  inFlight_ = 0;
  if (error != 0) failWrite(error);
  committed_ += static_cast<off_t>(written);
}

void OutputBuffer::finish() {
  if (screen_ != nullptr) {
    flush();
    return;
  }
  collectWriter();
  if (used_ == 0) return;
  if (const int error = writeAll(fd_, out_.get(), used_, true)) failWrite(error);
  committed_ += static_cast<off_t>(used_);
  used_ = 0;
}

void OutputBuffer::failWrite(int error) {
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
