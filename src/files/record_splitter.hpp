// Records of a text file: byte 13 ends a record and takes a 10 right after it
// along; a 10 elsewhere stays in the record, and so does a 13 right after such a
// 10; byte 0 is dropped; byte 26 ends the data, and nothing after it is read.
// For LF text (LineEnds::lf) byte 10 ends a record and takes a 13 right before
// it along, and every other byte is data. A record holds at most 32767 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/page_buffer.hpp"
#include "files/special_bytes.hpp"

namespace varnok {

// Where the bytes come from: the next stretch of them, valid until the next
// call; empty at the physical end. Raises Failure on error.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::string_view next() = 0;
};

// A source that reads into a buffer of its own, which starts on a page.
class BufferedSource : public ByteSource {
 public:
  explicit BufferedSource(std::size_t bufferSize = 256 * 1024)
      : buffer_(pageBuffer(bufferSize)), capacity_(bufferSize) {}
  std::string_view next() override {
    return std::string_view(buffer_.get(), read(buffer_.get(), capacity_));
  }
  // Gives 0 at the physical end.
  virtual std::size_t read(char* into, std::size_t capacity) = 0;

 private:
  PageBuffer buffer_;
  std::size_t capacity_;
};

// What ended the last record read: a line end (13 alone or 13 10; for LF
// text 10 alone or 13 10), or nothing, where the data stop (the end of the
// input, or byte 26).
enum class LineEndRead : std::uint8_t { none, carriageReturn, carriageReturnLineFeed, lineFeed };

class RecordSplitter {
 public:
  explicit RecordSplitter(ByteSource& source, LineEnds ends = LineEnds::crOrCrLf);

  // True when no byte is left before the physical end or byte 26 (for LF
  // text, the physical end alone).
  bool atEnd() {
    if (next_ < filled_ && static_cast<unsigned char>(buffer_[next_]) != endOfData_)
      return false;  // the usual answer, inline
    return atEndSlow();
  }
  // The next record without its line end; valid until the next call. Raises
  // 62 at the end, 5 for a record longer than 32767 bytes.
  std::string_view readRecord();
  // After a 5: whether the part of the record read by then held a 10, as a
  // file with lines ended by 10 alone gives.
  bool tooLongHeldLineFeed() const { return tooLongHeldLineFeed_; }
  // What ended the record readRecord gave last.
  LineEndRead lastLineEnd() const { return lastLineEnd_; }
  // For a caller that takes the usual records straight from the buffer: the
  // bytes buffered and not read yet, and a way past those it took. It must stop
  // before anything readRecord does not take at once from the buffer.
  std::string_view unread() const { return std::string_view(buffer_ + next_, filled_ - next_); }
  void skip(std::size_t count) { next_ += count; }
  // The bytes taken so far, in records or by skip.
  std::uint64_t bytesTaken() const { return received_ - (filled_ - next_); }
  // Where a byte 26 ended the data: its offset from the first byte read;
  // nothing while none has (never for LF text).
  std::optional<std::uint64_t> endOfDataAt() const {
    if (endOfDataAt_ == kNoEndOfData) return std::nullopt;
    return endOfDataAt_;
  }
  // After a byte 26 ended the data: reads on to the physical end, and gives the
  // bytes after the 26, which no record holds.
  std::uint64_t skipAfterEndOfData();

 private:
  bool fill();
  bool atEndSlow();
  std::string_view readAnyRecord();
  std::string_view readLineFeedRecord();
  std::string_view readAnyLineFeedRecord();
  void keep(const char* from, const char* to, std::size_t limit = kMaxRecordLength);
  [[noreturn]] void failTooLong(std::string_view rest);

  ByteSource& source_;
  const LineEnds ends_;
  const unsigned endOfData_;  // 26, or for LF text a value no byte has
  bool tooLongHeldLineFeed_ = false;
  LineEndRead lastLineEnd_ = LineEndRead::none;
  const char* buffer_ = nullptr;
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  std::uint64_t received_ = 0;  // from the source, all stretches
  bool ended_ = false;
  static constexpr std::uint64_t kNoEndOfData = UINT64_MAX;
  std::uint64_t endOfDataAt_ = kNoEndOfData;
  std::string record_;  // the record when it cannot be a view of the buffer
};

}  // namespace varnok
