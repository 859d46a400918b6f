#include "files/record_splitter.hpp"

#include <cstring>

#include "console/failure.hpp"

namespace varnok {

namespace {
constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;
constexpr char kEndOfData = 26;

// The first byte 0, 13 or 26 in [from, to), or `to`.
const char* findSpecial(const char* from, const char* to) {
  for (; from != to; ++from) {
    const unsigned char byte = static_cast<unsigned char>(*from);
    if (byte <= kEndOfData && (byte == 0 || byte == kCarriageReturn || byte == kEndOfData)) break;
  }
  return from;
}
}  // namespace

RecordSplitter::RecordSplitter(ByteSource& source, std::size_t bufferSize)
    : source_(source), buffer_(new char[bufferSize]), capacity_(bufferSize) {
  record_.reserve(kMaxRecordLength + 1);
}

bool RecordSplitter::fill() {
  next_ = 0;
  filled_ = 0;
  if (ended_) return false;
  filled_ = source_.read(buffer_.get(), capacity_);
  return filled_ != 0;
}

bool RecordSplitter::atEnd() {
  if (ended_) return true;
  if (next_ == filled_ && !fill()) ended_ = true;
  if (!ended_ && buffer_[next_] == kEndOfData) ended_ = true;
  return ended_;
}

void RecordSplitter::keep(const char* from, const char* to) {
  const std::size_t count = static_cast<std::size_t>(to - from);
  if (record_.size() + count > kMaxRecordLength) throw Failure{failures::kIllegalFunctionCall};
  record_.append(from, count);
}

std::string_view RecordSplitter::readRecord() {
  if (atEnd()) throw Failure{failures::kInputPastEnd};
  record_.clear();
  bool copied = false;  // true once part of the record lives in record_
  const char* segment = buffer_.get() + next_;
  const char* scan = segment;
  for (;;) {
    const char* end = buffer_.get() + filled_;
    const char* special = findSpecial(scan, end);
    if (special == end) {
      keep(segment, end);
      copied = true;
      if (!fill()) {
        ended_ = true;
        return record_;
      }
      segment = scan = buffer_.get();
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
      if (record.size() > kMaxRecordLength) throw Failure{failures::kIllegalFunctionCall};
    }
    next_ = static_cast<std::size_t>(special - buffer_.get());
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
