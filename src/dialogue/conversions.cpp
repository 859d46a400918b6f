#include "dialogue/conversions.hpp"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>

namespace varnok {

namespace {

using Outcome = IntegerConversion::Outcome;

// The marks of a number's type that may follow it.
constexpr std::string_view kTypeMarks = "%&!#";

bool onlyBlanks(std::string_view rest) {
  return rest.find_first_not_of(' ') == std::string_view::npos;
}

IntegerConversion value(std::int16_t v) {
  return IntegerConversion{Outcome::value, v};
}
IntegerConversion outcome(Outcome o) {
  return IntegerConversion{o, 0};
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

int digitValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Takes the parts of a number from the front of a line, one after the other.
class Reader {
 public:
  explicit Reader(std::string_view text) : rest_(text) {}

  std::string_view rest() const { return rest_; }
  bool atEnd() const { return rest_.empty(); }

  // The next byte, taken when it is one of `bytes`.
  std::optional<char> takeOneOf(std::string_view bytes) {
    if (rest_.empty() || bytes.find(rest_[0]) == std::string_view::npos) return std::nullopt;
    const char taken = rest_[0];
    rest_.remove_prefix(1);
    return taken;
  }

  // The bytes from here on that `belongs` accepts, taken.
  template <typename Accepts>
  std::string_view takeWhile(Accepts belongs) {
    std::size_t length = 0;
    while (length < rest_.size() && belongs(rest_[length])) ++length;
    const std::string_view taken = rest_.substr(0, length);
    rest_.remove_prefix(length);
    return taken;
  }

  std::string_view takeDigits() { return takeWhile(isDigit); }

 private:
  std::string_view rest_;
};

// The digits as a 16-bit two's complement pattern; more than 16 bits overflow.
IntegerConversion bitPattern(std::string_view digits, int base) {
  std::uint32_t pattern = 0;
  for (const char digit : digits) {
    pattern =
        pattern * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digitValue(digit));
    if (pattern > 0xFFFF) return outcome(Outcome::overflow);
  }
  return value(static_cast<std::int16_t>(static_cast<std::uint16_t>(pattern)));
}

// What follows "&": "H" and hexadecimal digits, "O" and octal digits, or octal
// digits alone; a blank ends the digits.
IntegerConversion convertPrefixed(std::string_view afterAmpersand) {
  Reader in(afterAmpersand);
  int base = 8;
  if (in.takeOneOf("Hh")) {
    base = 16;
  } else {
    in.takeOneOf("Oo");
  }
  const std::string_view digits = in.takeWhile([base](char c) { return digitValue(c) < base; });
  in.takeOneOf(kTypeMarks);
  if (!onlyBlanks(in.rest())) return outcome(Outcome::rejected);
  return bitPattern(digits, base);
}

// Blanks anywhere inside a decimal number are ignored.
std::string withoutBlanks(std::string_view line) {
  std::string packed;
  for (const char c : line) {
    if (c != ' ') packed += c;
  }
  return packed;
}

// A decimal number as read: the text to be read as a double, and what its
// type mark is held against.
struct Decimal {
  std::string text;
  bool pointOrExponent = false;  // an E or D counts, even with no digits after it
  char mark = 0;                 // one of kTypeMarks, or 0
};

// The optional exponent: "E" or "D" in either case, a sign and digits. An E
// without digits adds nothing to the number.
bool readExponent(Reader& in, std::string& text) {
  if (!in.takeOneOf("EeDd")) return false;
  const char sign = in.takeOneOf("+-").value_or('+');
  const std::string_view digits = in.takeDigits();
  if (!digits.empty()) {
    text += 'e';
    text += sign;
    text += digits;
  }
  return true;
}

// "%" asks for a whole number of 16 bits, written without point or exponent;
// "&" for one written without point or exponent; "!" and "#" ask nothing.
bool mismatchesItsMark(const Decimal& number, double parsed) {
  if (number.mark == '%') {
    return number.pointOrExponent || parsed < -32768.0 || parsed > 32767.0;
  }
  return number.mark == '&' && number.pointOrExponent;
}

// The nearest whole number, a half to the even neighbour, whatever rounding
// the caller has set: every step is exact. Worked out here rather than with
// nearbyint and the rounding mode, which would load libm at every start.
double nearestWholeNumber(double parsed) {
  constexpr double kAllWhole = 4503599627370496.0;  // 2 to the 52nd: any double this large is whole
  if (!(parsed > -kAllWhole && parsed < kAllWhole)) return parsed;
  const auto whole = static_cast<std::int64_t>(parsed);  // toward zero
  const double towardZero = static_cast<double>(whole);
  const double fraction = parsed - towardZero;  // its bits are those of parsed below the point
  const double away = towardZero + (parsed < 0 ? -1.0 : 1.0);
  const double size = fraction < 0 ? -fraction : fraction;
  if (size != 0.5) return size < 0.5 ? towardZero : away;
  return whole % 2 == 0 ? towardZero : away;
}

// The number's text as a double, read with a point whatever locale the
// process is in: under one with a decimal comma strtod reads "2.6" as 2.
// strtod_l in the C locale reads exactly as strtod does there, the caller's
// rounding included; std::from_chars for a double is not in the libc++ of
// Debian 12 (clang 14), one of the libraries the program is built with.
double parsedNumber(const std::string& text) {
  static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return ::strtod_l(text.c_str(), nullptr, cLocale);
}

// Beyond a double is an overflow, then the type mark is held against the
// number, then the rounded number must fit 16 bits.
IntegerConversion integerOf(const Decimal& number) {
  const double parsed = parsedNumber(number.text);
  if (std::isinf(parsed) || std::isnan(parsed)) return outcome(Outcome::overflow);
  if (mismatchesItsMark(number, parsed)) return outcome(Outcome::typeMismatch);
  const double whole = nearestWholeNumber(parsed);
  if (whole < -32768.0 || whole > 32767.0) return outcome(Outcome::overflow);
  return value(static_cast<std::int16_t>(whole));
}

// A sign, digits, a point and more digits, an exponent, a type mark, in that
// order and each optional, but with a digit before the exponent.
IntegerConversion convertDecimal(std::string_view packed) {
  Reader in(packed);
  in.takeOneOf("+-");
  const std::string_view wholePart = in.takeDigits();
  const bool point = in.takeOneOf(".").has_value();
  const std::string_view fraction = point ? in.takeDigits() : std::string_view();
  if (wholePart.empty() && fraction.empty()) {
    // A lone sign or point is zero; anything more is not a number.
    return in.atEnd() ? value(0) : outcome(Outcome::rejected);
  }
  Decimal number;
  number.text = packed.substr(0, packed.size() - in.rest().size());  // as typed so far
  number.pointOrExponent = point;
  if (readExponent(in, number.text)) number.pointOrExponent = true;
  number.mark = in.takeOneOf(kTypeMarks).value_or(0);
  if (!in.atEnd()) return outcome(Outcome::rejected);
  return integerOf(number);
}

}  // namespace

std::optional<std::string> convertText(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string();
  line.remove_prefix(first);
  if (line[0] == '"') {
    line.remove_prefix(1);
    const std::size_t close = line.find('"');
    if (close == std::string_view::npos) return std::string(line);
    if (!onlyBlanks(line.substr(close + 1))) return std::nullopt;
    return std::string(line.substr(0, close));
  }
  if (line.find(',') != std::string_view::npos) return std::nullopt;
  const std::size_t last = line.find_last_not_of(' ');
  return std::string(line.substr(0, last + 1));
}

IntegerConversion convertInteger(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return value(0);
  line.remove_prefix(first);
  if (line[0] == '&') return convertPrefixed(line.substr(1));
  return convertDecimal(withoutBlanks(line));
}

}  // namespace varnok
