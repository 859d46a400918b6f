#include "console/number_format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace varnok {

namespace {

// The decimal digits of a whole number, most significant first.
class Digits {
 public:
  explicit Digits(std::uint64_t value) {
    do {
      bytes_[--first_] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
  }
  std::string_view view() const { return std::string_view(bytes_ + first_, kRoom - first_); }

 private:
  static constexpr std::size_t kRoom = 20;  // the digits of 2^64 - 1
  char bytes_[kRoom];
  std::size_t first_ = kRoom;
};

// Appends to a text of fixed room, as += does to a std::string; the caller
// gives room enough (a grouped text is at most 13 bytes, GroupedText holds 32).
class FixedText {
 public:
  explicit FixedText(char* bytes) : bytes_(bytes) {}
  FixedText& operator+=(char c) {
    bytes_[length_++] = c;
    return *this;
  }
  FixedText& operator+=(std::string_view text) {
    for (const char c : text) *this += c;
    return *this;
  }
  void append(std::size_t count, char c) {
    for (std::size_t i = 0; i < count; ++i) *this += c;
  }
  std::size_t size() const { return length_; }

 private:
  char* bytes_;
  std::size_t length_ = 0;
};

// `value` as printf's "%.*e" writes it in the C locale ("1.500000e+20" for 6
// digits after the point), ended by a NUL: with a point whatever locale the
// process is in, where printf writes that locale's decimal point (a comma in
// many).
template <std::size_t kRoom>
void scientificForm(char (&text)[kRoom], double value, int digitsAfterPoint) {
  const std::to_chars_result written =
      std::to_chars(text, text + kRoom - 1, value, std::chars_format::scientific, digitsAfterPoint);
  *written.ptr = '\0';
}

// "D", the exponent's sign and at least two digits.
template <typename Text>
void appendExponent(Text& text, int exponent) {
  text += 'D';
  text += exponent < 0 ? '-' : '+';
  const Digits digits(static_cast<std::uint64_t>(std::abs(exponent)));
  if (digits.view().size() < 2) text += '0';
  text += digits.view();
}

std::string plainInteger(std::int64_t value) {
  std::string text(1, value < 0 ? '-' : ' ');
  const std::uint64_t magnitude =
      value < 0 ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
  text += Digits(magnitude).view();
  text += ' ';
  return text;
}

// "###,###": seven positions, and up to 11 before the exponent form.
constexpr int kFieldWidth = 7;
constexpr int kWidestGrouped = 11;

// A count taken to the nearest whole number, as its digits: all of them below
// 10^19; beyond, only the seven leading ones, which is all the exponent form
// shows.
struct WholeDigits {
  char digits[20];
  int count = 0;  // of the whole number, whatever is known of it
  bool leadingOnly = false;
};

WholeDigits wholeDigitsOf(double magnitude) {
  WholeDigits whole;
  const double rounded = std::floor(magnitude + 0.5);  // a half away from zero
  if (rounded < 1e19) {
    const Digits all(static_cast<std::uint64_t>(rounded));
    whole.count = static_cast<int>(all.view().copy(whole.digits, sizeof whole.digits));
    return whole;
  }
  // Beyond 64 bits the leading digits come from the decimal exponent form.
  char scientific[40];
  scientificForm(scientific, rounded, 6);
  whole.count = std::atoi(scientific + 9) + 1;
  whole.digits[0] = scientific[0];
  for (int i = 1; i <= 6; ++i) whole.digits[i] = scientific[i + 1];
  whole.leadingOnly = true;
  return whole;
}

// Blanks up to the field's width, or "%" before a number wider than the field;
// then the sign and the digits, with a comma before every group of three
// counted from the right.
void appendGrouped(FixedText& text, const WholeDigits& whole, bool negative, int width) {
  if (width > kFieldWidth) text += '%';
  if (width < kFieldWidth) text.append(static_cast<std::size_t>(kFieldWidth - width), ' ');
  if (negative) text += '-';
  for (int i = 0; i < whole.count; ++i) {
    if (i > 0 && (whole.count - i) % 3 == 0) text += ',';
    text += whole.digits[i];
  }
}

// The six leading digits, the seventh rounding the sixth. A carry out of the
// first (999999 and a 5 become 100000) makes the number one digit longer.
struct SixDigits {
  char digits[6];
  int count;  // of the whole number, after the rounding
};

SixDigits sixSignificant(const WholeDigits& whole) {
  SixDigits six;
  std::copy_n(whole.digits, 6, six.digits);
  six.count = whole.count;
  if (whole.digits[6] < '5') return six;
  int i = 5;
  while (i >= 0 && six.digits[i] == '9') six.digits[i--] = '0';
  if (i >= 0) {
    ++six.digits[i];
  } else {
    six.digits[0] = '1';
    ++six.count;
  }
  return six;
}

// "%", the sign position, six significant digits with no commas, and the
// exponent that makes them the count.
void appendExponentForm(FixedText& text, const WholeDigits& whole, bool negative) {
  const SixDigits six = sixSignificant(whole);
  text += '%';
  text += negative ? '-' : ' ';
  text += std::string_view(six.digits, 6);
  appendExponent(text, six.count - 6);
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
    scientificForm(scientific, magnitude, 15);  // 16 significant digits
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
    appendExponent(text, n + exponent - 1);
  }
  text += ' ';
  return text;
}

GroupedText formatGrouped(double value) {
  const bool negative = value < 0;
  const WholeDigits whole = wholeDigitsOf(std::fabs(value));
  const int width = whole.count + (whole.count - 1) / 3 + (negative ? 1 : 0);
  GroupedText result;
  FixedText text(result.bytes_);
  if (whole.leadingOnly || width > kWidestGrouped) {
    appendExponentForm(text, whole, negative);
  } else {
    appendGrouped(text, whole, negative, width);
  }
  result.length_ = static_cast<std::uint8_t>(text.size());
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
