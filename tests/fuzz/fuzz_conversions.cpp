// The two conversions of the line entry on arbitrary lines.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dialogue/conversions.hpp"

// Feeds the raw bytes to both conversions and traps if the text comes out longer than the line or
// an integer outcome other than `value` carries a nonzero number.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  // A line that gives no text skips the length check; text of equal length passes.
  if (const auto text = varnok::convertText(line)) {
    if (text->size() > line.size()) __builtin_trap();
  }
  const varnok::IntegerConversion number = varnok::convertInteger(line);
  if (number.outcome != varnok::IntegerConversion::Outcome::value && number.value != 0)
    __builtin_trap();
  return 0;
}
