// Fixed-length records read one by one, for the loops that read them: the
// copy's record loop and the check's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "files/sequential_file.hpp"

namespace varnok {

// Fixed-length records, one by one: nothing needs scanning, but the end of a
// stretch of input may cut a record in two, and the last may be shorter.
class FixedLengthRecords {
 public:
  FixedLengthRecords(SequentialFile& input, std::size_t length) : input_(input), length_(length) {
    pieces_.reserve(length);
  }
  bool atEnd() { return input_.atEnd(); }
  // The next record, after atEnd said there is one; valid until the next call.
  std::string_view next() {
    const std::string_view unread = input_.unreadInput();
    if (unread.size() >= length_) {
      input_.skipInput(length_);
      return unread.substr(0, length_);
    }
    pieces_.clear();
    // atEnd reads the next stretch when there is one.
    while (pieces_.size() < length_ && !input_.atEnd()) {
      const std::string_view more = input_.unreadInput();
      const std::size_t taken = std::min(length_ - pieces_.size(), more.size());
      pieces_.append(more.substr(0, taken));
      input_.skipInput(taken);
    }
    return pieces_;
  }

 private:
  SequentialFile& input_;
  const std::size_t length_;
  std::string pieces_;  // a record from more than one stretch, or the last
};

}  // namespace varnok
