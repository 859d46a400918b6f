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
  char bytes_[32];
  std::uint8_t length_ = 0;
};

GroupedText formatGrouped(double value);

}  // namespace varnok
