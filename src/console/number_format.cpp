#include "console/number_format.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace varnok {

namespace {

// Decimal digits of a whole number, most significant first; returns the count.
int digitsOf(std::uint64_t value, char* out) {
  char reversed[24];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

std::string plainInteger(std::int64_t value) {
  std::string text(1, value < 0 ? '-' : ' ');
  char digits[24];
  const std::uint64_t magnitude =
      value < 0 ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
  text.append(digits, static_cast<std::size_t>(digitsOf(magnitude, digits)));
  text += ' ';
  return text;
}

}  // namespace

std::string formatPlain(std::int16_t value) {
  return plainInteger(value);
}
std::string formatPlain(std::int32_t value) {
  return plainInteger(value);
}

std::string formatPlain(double value) {
  std::string text(1, value < 0 ? '-' : ' ');
  const double magnitude = std::fabs(value);
  // The digit string d (n digits, no trailing zeros) and e with value = d * 10^e.
  std::string digits;
  int exponent = 0;
  if (magnitude == 0) {
    digits.push_back('0');
  } else {
    char scientific[40];
    std::snprintf(scientific, sizeof scientific, "%.15e", magnitude);  // 16 significant digits
    const char* mark = scientific;
    for (; *mark != 'e'; ++mark) {
      if (*mark != '.') digits += *mark;
    }
    const int pointExponent = std::atoi(mark + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    exponent = pointExponent - static_cast<int>(digits.size()) + 1;
  }
  const int n = static_cast<int>(digits.size());
  if (std::abs(exponent) <= 16 && n + exponent <= 16) {
    if (n + exponent >= 1) {
      if (exponent >= 0) {
        text += digits;
        text.append(static_cast<std::size_t>(exponent), '0');
      } else {
        text.append(digits, 0, static_cast<std::size_t>(n + exponent));
        text += '.';
        text.append(digits, static_cast<std::size_t>(n + exponent));
      }
    } else {
      text += '.';
      text.append(static_cast<std::size_t>(-(n + exponent)), '0');
      text += digits;
    }
  } else {
    text += digits[0];
    if (n > 1) {
      text += '.';
      text.append(digits, 1);
    }
    const int shown = n + exponent - 1;
    text += 'D';
    text += shown < 0 ? '-' : '+';
    char exponentDigits[8];
    const int count = digitsOf(static_cast<std::uint64_t>(std::abs(shown)), exponentDigits);
    if (count < 2) text += '0';
    text.append(exponentDigits, static_cast<std::size_t>(count));
  }
  text += ' ';
  return text;
}

GroupedText formatGrouped(double value) {
  constexpr int kField = 7;
  GroupedText result;
  char* out = result.bytes_;
  int length = 0;
  const bool negative = value < 0;
  // Nearest whole number, a half away from zero.
  const double whole = std::floor(std::fabs(value) + 0.5);

  char digits[24];
  int n;
  bool wide = false;
  if (whole < 1e19) {
    n = digitsOf(static_cast<std::uint64_t>(whole), digits);
  } else {
    // Beyond 64 bits: the leading digits come from the decimal exponent form.
    char scientific[40];
    std::snprintf(scientific, sizeof scientific, "%.6e", whole);
    n = std::atoi(scientific + 9) + 1;
    digits[0] = scientific[0];
    for (int i = 1; i <= 6; ++i) digits[i] = scientific[i + 1];
    wide = true;
  }
  const int sign = negative ? 1 : 0;
  const int width = n + (n - 1) / 3 + sign;

  if (width <= 11 && !wide) {
    if (width > kField) out[length++] = '%';
    for (int i = width; i < kField; ++i) out[length++] = ' ';
    if (negative) out[length++] = '-';
    for (int i = 0; i < n; ++i) {
      if (i > 0 && (n - i) % 3 == 0) out[length++] = ',';
      out[length++] = digits[i];
    }
  } else {
    // Six significant digits, the seventh rounding the sixth.
    char six[7];
    for (int i = 0; i < 6; ++i) six[i] = digits[i];
    if (digits[6] >= '5') {
      int i = 5;
      while (i >= 0 && six[i] == '9') six[i--] = '0';
      if (i >= 0) {
        ++six[i];
      } else {
        six[0] = '1';  // 999999.5... became 1000000: one digit more
        ++n;
      }
    }
    out[length++] = '%';
    out[length++] = negative ? '-' : ' ';
    for (int i = 0; i < 6; ++i) out[length++] = six[i];
    out[length++] = 'D';
    out[length++] = '+';
    char exponentDigits[8];
    const int count = digitsOf(static_cast<std::uint64_t>(n - 6), exponentDigits);
    if (count < 2) out[length++] = '0';
    for (int i = 0; i < count; ++i) out[length++] = exponentDigits[i];
  }
  result.length_ = static_cast<std::uint8_t>(length);
  return result;
}

void GroupedCount::reset(double start) {
  value_ = start;
  text_ = formatGrouped(start);
  inPlace_ = text_.view().find('D') == std::string_view::npos;
}

std::size_t GroupedCount::incrementWithCarry() {
  value_ += 1.0;
  if (inPlace_) {
    char* bytes = text_.bytes_;
    for (int i = text_.length_ - 1; i >= 0; --i) {
      if (bytes[i] == ',') continue;
      if (bytes[i] >= '0' && bytes[i] <= '8') {
        ++bytes[i];
        return static_cast<std::size_t>(i);
      }
      if (bytes[i] != '9') break;  // a blank or "%": the number needs one digit more
      bytes[i] = '0';
    }
  }
  reset(value_);
  return 0;
}

}  // namespace varnok
