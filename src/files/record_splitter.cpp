#include "files/record_splitter.hpp"

#include <cstring>

#include "base/failure.hpp"

namespace varnok {

namespace {
constexpr char kCarriageReturn = static_cast<char>(bytes::kCarriageReturn);
constexpr char kLineFeed = static_cast<char>(bytes::kLineFeed);
constexpr char kEndOfData = static_cast<char>(bytes::kEndOfData);
}  // namespace

RecordSplitter::RecordSplitter(ByteSource& source) : source_(source) {
  record_.reserve(kMaxRecordLength + 1);
}

bool RecordSplitter::fill() {
  next_ = 0;
  filled_ = 0;
  if (ended_) return false;
  const std::string_view chunk = source_.next();
  buffer_ = chunk.data();
  filled_ = chunk.size();
  return filled_ != 0;
}

bool RecordSplitter::atEndSlow() {
  if (ended_) return true;
  if (next_ == filled_ && !fill()) ended_ = true;
  if (!ended_ && buffer_[next_] == kEndOfData) ended_ = true;
  return ended_;
}

void RecordSplitter::keep(const char* from, const char* to) {
  const std::size_t count = static_cast<std::size_t>(to - from);
  if (record_.size() + count > kMaxRecordLength) throw Failure{failures::kRecordTooLong};
  record_.append(from, count);
}

std::string_view RecordSplitter::readRecord() {
  if (next_ < filled_) {
    const char* start = buffer_ + next_;
    const char* end = buffer_ + filled_;
    const char* special = findSpecial(start, end);
    if (endsUsualRecord(start, special, end)) {
      next_ = static_cast<std::size_t>(special - buffer_) + 1;
      if (buffer_[next_] == kLineFeed) ++next_;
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
        return record_;
      }
      segment = scan = buffer_;
      continue;
    }
    if (*special == 0) {
      keep(segment, special);
      copied = true;
      segment = scan = special + 1;
      continue;
    }
    const bool afterLineFeed = special != segment ? special[-1] == kLineFeed
                               : !record_.empty() ? record_.back() == kLineFeed
                                                  : false;
    if (*special == kCarriageReturn && afterLineFeed) {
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
      if (record.size() > kMaxRecordLength) throw Failure{failures::kRecordTooLong};
    }
    next_ = static_cast<std::size_t>(special - buffer_);
    if (*special == kEndOfData) {
      ended_ = true;
      return record;
    }
    ++next_;
    if (next_ == filled_ && !fill()) {
      ended_ = true;
      return record;
    }
    if (buffer_[next_] == kLineFeed) ++next_;
    return record;
  }
}

}  // namespace varnok
