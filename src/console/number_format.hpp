// The two ways the screen shows a number: the plain form (summary lines, the
// failure line) and the grouped form of the pattern "###,###" (live counters).
// Both give ASCII text; the grouped form is built without printf because it
// runs for every record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varnok {

// Sign position (blank or "-"), the digits, one trailing blank.
std::string formatPlain(std::int16_t value);
std::string formatPlain(std::int32_t value);
std::string formatPlain(double value);

// The text of "###,###" for a count; held inline so that no allocation is made.
class GroupedText {
 public:
  std::string_view view() const { return std::string_view(bytes_, length_); }

 private:
  friend GroupedText formatGrouped(double value);
  friend class GroupedCount;
  char bytes_[32];
  std::uint8_t length_ = 0;
};

GroupedText formatGrouped(double value);

// A count that goes up by one, with its grouped text kept up to date in place:
// the same text as formatGrouped(value()), at the cost of a digit or two.
class GroupedCount {
 public:
  explicit GroupedCount(double start = 0.0) { reset(start); }
  void reset(double start);
  // Gives the position of the first byte of the text that changed.
  std::size_t increment() {
    // The usual step, inline: only the last digit moves.
    const std::size_t last = text_.length_ - 1u;
    char& digit = text_.bytes_[last];
    if (inPlace_ && digit >= '0' && digit <= '8') {
      value_ += 1.0;
      ++digit;
      return last;
    }
    return incrementWithCarry();
  }
  // Many steps at once; the whole text may have changed.
  void advance(double count) { reset(value_ + count); }
  double value() const { return value_; }
  std::string_view text() const { return text_.view(); }

 private:
  std::size_t incrementWithCarry();

  double value_ = 0.0;
  GroupedText text_;
  bool inPlace_ = true;  // false once the text is in exponent form
};

}  // namespace varnok
