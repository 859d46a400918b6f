// How a finished entry line becomes a value: a text, or a 16-bit signed integer.
// A line that does not convert is rejected, with or without a failure message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnok {

// The text of a line, or nothing when the line is rejected (a comma outside
// quotes, something after the closing quote).
std::optional<std::string> convertText(std::string_view line);

struct IntegerConversion {
  enum class Outcome { value, overflow, typeMismatch, rejected };
  Outcome outcome = Outcome::rejected;
  std::int16_t value = 0;
  friend bool operator==(const IntegerConversion&, const IntegerConversion&) = default;
};

IntegerConversion convertInteger(std::string_view line);

}  // namespace varnok
