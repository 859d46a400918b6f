#include "dialogue/conversions.hpp"

#include <cfenv>
#include <cmath>
#include <cstdlib>

namespace varnok {

namespace {

using Outcome = IntegerConversion::Outcome;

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

// "&H..", "&O.." or "&.." (octal): a 16-bit pattern; a blank ends the digits.
IntegerConversion convertPrefixed(std::string_view rest) {
  int base = 8;
  if (!rest.empty() && (rest[0] == 'H' || rest[0] == 'h')) {
    base = 16;
    rest.remove_prefix(1);
  } else if (!rest.empty() && (rest[0] == 'O' || rest[0] == 'o')) {
    rest.remove_prefix(1);
  }
  std::uint32_t pattern = 0;
  bool tooLarge = false;
  std::size_t used = 0;
  while (used < rest.size() && digitValue(rest[used]) < base) {
    pattern = pattern * static_cast<std::uint32_t>(base) +
              static_cast<std::uint32_t>(digitValue(rest[used]));
    if (pattern > 0xFFFF) {
      tooLarge = true;
      pattern = 0x10000;  // stays too large; keeps the arithmetic bounded
    }
    ++used;
  }
  rest.remove_prefix(used);
  if (!rest.empty() && std::string_view("%&!#").find(rest[0]) != std::string_view::npos) {
    rest.remove_prefix(1);
  }
  if (!onlyBlanks(rest)) return outcome(Outcome::rejected);
  if (tooLarge) return outcome(Outcome::overflow);
  return value(static_cast<std::int16_t>(static_cast<std::uint16_t>(pattern)));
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

  // Blanks anywhere inside a decimal number are ignored.
  std::string packed;
  for (char c : line) {
    if (c != ' ') packed += c;
  }
  std::string number;  // what strtod reads
  std::size_t at = 0;
  if (at < packed.size() && (packed[at] == '+' || packed[at] == '-')) number += packed[at++];
  bool anyDigit = false;
  bool point = false;
  bool exponent = false;
  while (at < packed.size() && isDigit(packed[at])) {
    number += packed[at++];
    anyDigit = true;
  }
  if (at < packed.size() && packed[at] == '.') {
    point = true;
    number += packed[at++];
    while (at < packed.size() && isDigit(packed[at])) {
      number += packed[at++];
      anyDigit = true;
    }
  }
  if (!anyDigit) {
    // A lone sign or point is zero; anything more is not a number.
    return at == packed.size() ? value(0) : outcome(Outcome::rejected);
  }
  if (at < packed.size() &&
      (packed[at] == 'E' || packed[at] == 'e' || packed[at] == 'D' || packed[at] == 'd')) {
    exponent = true;
    ++at;
    std::string exponentDigits;
    char sign = '+';
    if (at < packed.size() && (packed[at] == '+' || packed[at] == '-')) sign = packed[at++];
    while (at < packed.size() && isDigit(packed[at])) exponentDigits += packed[at++];
    if (!exponentDigits.empty()) {
      number += 'e';
      number += sign;
      number += exponentDigits;
    }
  }
  char mark = 0;
  if (at < packed.size() && std::string_view("%&!#").find(packed[at]) != std::string_view::npos) {
    mark = packed[at++];
  }
  if (at != packed.size()) return outcome(Outcome::rejected);

  const double parsed = std::strtod(number.c_str(), nullptr);
  if (std::isinf(parsed) || std::isnan(parsed)) return outcome(Outcome::overflow);
  const bool plainWhole = !point && !exponent && parsed >= -32768.0 && parsed <= 32767.0;
  if (mark == '%' && !plainWhole) return outcome(Outcome::typeMismatch);
  if (mark == '&' && (point || exponent)) return outcome(Outcome::typeMismatch);

  // The nearest whole number, a half to the even neighbour.
  const int savedRounding = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double whole = std::nearbyint(parsed);
  std::fesetround(savedRounding);
  if (whole < -32768.0 || whole > 32767.0) return outcome(Outcome::overflow);
  return value(static_cast<std::int16_t>(whole));
}

}  // namespace varnok
