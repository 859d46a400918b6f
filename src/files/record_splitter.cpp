#include "files/record_splitter.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/failure.hpp"

namespace varnok {

namespace {
// See RecordBytes: by default, and for LF text.
using Bytes = RecordBytes<LineEnds::crOrCrLf>;
constexpr char kLineEnd = static_cast<char>(Bytes::kLineEnd);
constexpr char kTakenAlong = static_cast<char>(Bytes::kTakenAlong);
constexpr char kDropped = static_cast<char>(Bytes::kDropped);
constexpr char kEndOfData = static_cast<char>(Bytes::kEndOfData);
constexpr char kTakenAlongByLineFeed = static_cast<char>(RecordBytes<LineEnds::lf>::kTakenAlong);
constexpr char kLineFeed = static_cast<char>(bytes::kLineFeed);

// Past the dropped bytes from `from` on: the first other byte, or `to`. Files
// padded with runs of 0 (sparse files, exports filled with low-values) would
// otherwise cost a pass of the record loop for every byte dropped.
const char* pastDropped(const char* from, const char* to) {
#if defined(__SSE2__)
  const __m128i dropped = _mm_set1_epi8(kDropped);
  while (to - from >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, dropped)));
    if (hits != 0xFFFF) return from + __builtin_ctz(~hits);
    from += 16;
  }
#endif
  while (from != to && *from == kDropped) ++from;
  return from;
}
}  // namespace

RecordSplitter::RecordSplitter(ByteSource& source, LineEnds ends)
    : source_(source), ends_(ends), endOfData_(ends == LineEnds::lf ? 256u : Bytes::kEndOfData) {
  record_.reserve(kMaxRecordLength + 1);
}

bool RecordSplitter::fill() {
  next_ = 0;
  filled_ = 0;
  if (ended_) return false;
  const std::string_view chunk = source_.next();
  buffer_ = chunk.data();
  filled_ = chunk.size();
  received_ += filled_;
  return filled_ != 0;
}

bool RecordSplitter::atEndSlow() {
  if (ended_) return true;
  if (next_ == filled_ && !fill()) ended_ = true;
  if (!ended_ && static_cast<unsigned char>(buffer_[next_]) == endOfData_) {
    ended_ = true;
    endOfDataAt_ = bytesTaken();
  }
  return ended_;
}

std::uint64_t RecordSplitter::skipAfterEndOfData() {
  if (endOfDataAt_ == kNoEndOfData) return 0;
  // The stretch in hand holds the 26 at next_, unless it was its last byte
  // and another was read since.
  std::uint64_t after = received_ - endOfDataAt_ - 1;
  next_ = filled_ = 0;
  for (std::string_view more = source_.next(); !more.empty(); more = source_.next()) {
    after += more.size();
  }
  return after;
}

void RecordSplitter::keep(const char* from, const char* to, std::size_t limit) {
  const std::size_t count = static_cast<std::size_t>(to - from);
  if (record_.size() + count > limit) failTooLong(std::string_view(from, count));
  record_.append(from, count);
}

void RecordSplitter::failTooLong(std::string_view rest) {
  // Only here, off the path of every record that fits.
  tooLongHeldLineFeed_ = record_.find(kLineFeed) != std::string::npos ||
                         rest.find(kLineFeed) != std::string_view::npos;
  throw Failure{failures::kRecordTooLong};
}

std::string_view RecordSplitter::readRecord() {
  if (ends_ == LineEnds::lf) return readLineFeedRecord();
  if (next_ < filled_) {
    const char* start = buffer_ + next_;
    const char* end = buffer_ + filled_;
    const char* special = findSpecial(start, end);
    if (endsUsualRecord(start, special, end)) {
      next_ = static_cast<std::size_t>(special - buffer_) + 1;
      const bool lineFeed = buffer_[next_] == kTakenAlong;
      next_ += lineFeed ? 1 : 0;
      lastLineEnd_ = lineFeed ? LineEndRead::carriageReturnLineFeed : LineEndRead::carriageReturn;
      return std::string_view(start, static_cast<std::size_t>(special - start));
    }
  }
  return readAnyRecord();
}

std::string_view RecordSplitter::readAnyRecord() {
  if (atEnd()) throw Failure{failures::kInputPastEnd};
  record_.clear();
  bool copied = false;  // true once part of the record lives in record_
  const char* segment = buffer_ + next_;
  const char* scan = segment;
  for (;;) {
    const char* end = buffer_ + filled_;
    const char* special = findSpecial(scan, end);
    if (special == end) {
      keep(segment, end);
      copied = true;
      if (!fill()) {
        ended_ = true;
        lastLineEnd_ = LineEndRead::none;
        return record_;
      }
      segment = scan = buffer_;
      continue;
    }
    if (*special == kDropped) {
      keep(segment, special);
      copied = true;
      segment = scan = pastDropped(special + 1, end);
      continue;
    }
    const bool afterLineFeed = special != segment ? special[-1] == kTakenAlong
                               : !record_.empty() ? record_.back() == kTakenAlong
                                                  : false;
    if (*special == kLineEnd && afterLineFeed) {
      scan = special + 1;  // stays in the record
      continue;
    }
    // The record ends here: at a 13 (taken) or at byte 26 (left, ending the data).
    std::string_view record;
    if (copied || special == end - 1) {
      keep(segment, special);
      record = record_;
    } else {
      record = std::string_view(segment, static_cast<std::size_t>(special - segment));
      if (record.size() > kMaxRecordLength) failTooLong(record);
    }
    next_ = static_cast<std::size_t>(special - buffer_);
    if (*special == kEndOfData) {
      ended_ = true;
      endOfDataAt_ = bytesTaken();
      lastLineEnd_ = LineEndRead::none;
      return record;
    }
    ++next_;
    lastLineEnd_ = LineEndRead::carriageReturn;
    if (next_ == filled_ && !fill()) {
      ended_ = true;
      return record;
    }
    if (buffer_[next_] == kTakenAlong) {
      ++next_;
      lastLineEnd_ = LineEndRead::carriageReturnLineFeed;
    }
    return record;
  }
}

std::string_view RecordSplitter::readLineFeedRecord() {
  if (next_ < filled_) {
    const char* start = buffer_ + next_;
    const char* end = buffer_ + filled_;
    const char* lineFeed = findSpecial<LineEnds::lf>(start, end);
    if (endsUsualRecord<LineEnds::lf>(start, lineFeed, end)) {
      next_ = static_cast<std::size_t>(lineFeed - buffer_) + 1;
      const std::size_t lineEnd = carriageReturnBefore(start, lineFeed) ? 1 : 0;
      lastLineEnd_ = lineEnd != 0 ? LineEndRead::carriageReturnLineFeed : LineEndRead::lineFeed;
      return std::string_view(start, static_cast<std::size_t>(lineFeed - start) - lineEnd);
    }
  }
  return readAnyLineFeedRecord();
}

std::string_view RecordSplitter::readAnyLineFeedRecord() {
  if (atEnd()) throw Failure{failures::kInputPastEnd};
  record_.clear();
  // A record of 32767 bytes may reach the end of a buffer with the 13 of its
  // line end, its 10 being in the next one: one byte more is kept until then.
  constexpr std::size_t kWithCarriageReturn = kMaxRecordLength + 1;
  const char* segment = buffer_ + next_;
  for (;;) {
    const char* end = buffer_ + filled_;
    const char* lineFeed = findSpecial<LineEnds::lf>(segment, end);
    if (lineFeed == end) {
      keep(segment, end, kWithCarriageReturn);
      if (!fill()) {
        // The last line, without a 10: a 13 at its end is data.
        ended_ = true;
        lastLineEnd_ = LineEndRead::none;
        if (record_.size() > kMaxRecordLength) failTooLong({});
        return record_;
      }
      segment = buffer_;
      continue;
    }
    keep(segment, lineFeed, kWithCarriageReturn);
    next_ = static_cast<std::size_t>(lineFeed - buffer_) + 1;
    std::string_view record = record_;
    lastLineEnd_ = LineEndRead::lineFeed;
    if (!record.empty() && record.back() == kTakenAlongByLineFeed) {
      record.remove_suffix(1);
      lastLineEnd_ = LineEndRead::carriageReturnLineFeed;
    }
    if (record.size() > kMaxRecordLength) failTooLong({});
    return record;
  }
}

}  // namespace varnok
