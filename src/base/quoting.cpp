/*
 * Turns a word into printable shell text in the lightest form that can hold it. shownWord passes
 * plain words through and hands the others to quotedWord, which first scans the word with
 * printableCharacter. If all of it prints, single quotes are enough; otherwise a second pass
 * builds the $'...' form, with appendEscaped writing what cannot stand as it is.
 */
#include "base/quoting.hpp"

#include <cstdint>

namespace varnok {

namespace {

bool plain(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-_./+,:@%=^").find(static_cast<char>(c)) != std::string_view::npos;
}

// The length of the printable UTF-8 character at the start of `text`, or 0:
// a control character (C1 included) or a malformed sequence does not print.
std::size_t printableCharacter(std::string_view text) {
  // `text` must not be empty; both calls pass a part that starts before the word's end.
  const auto first = static_cast<unsigned char>(text[0]);
  if (first >= 0x20 && first < 0x7F) return 1;
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    code = first & 0x1Fu;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    code = first & 0x0Fu;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    code = first & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0u) != 0x80u) return 0;
    // For C3 A9, the first byte leaves 3, shifted to 0xC0, and the second adds 0x29, giving 0xE9.
    code = (code << 6) | (next & 0x3Fu);
  }
  const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // The bit patterns alone let overlong forms and surrogates pass: E0 80 80 gives 0, below the
  // 0x800 that three bytes need.
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code < 0xA0 || code == 0x2028 || code == 0x2029) return 0;  // C1 and line breaks
  return length;
}

void appendEscaped(std::string& out, unsigned char c) {
  switch (c) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\v':
      out += "\\v";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\'':
      out += "\\'";
      return;
    default:
      break;
  }
  // Three octal digits always, so that a digit following in the word is not read into the escape:
  // byte 27 gives \033.
  out += '\\';
  out += static_cast<char>('0' + ((c >> 6) & 7));
  out += static_cast<char>('0' + ((c >> 3) & 7));
  out += static_cast<char>('0' + (c & 7));
}

}  // namespace

std::string quotedWord(std::string_view word) {
  bool printable = true;
  for (std::size_t at = 0; at < word.size() && printable;) {
    const std::size_t length = printableCharacter(word.substr(at));
    printable = length != 0;
    at += length;
  }
  std::string out;
  if (printable) {
    // Inside single quotes everything stands as it is but the quote itself.
    out += '\'';
    // The quote is closed, escaped outside and opened again: it's becomes 'it'\''s'.
    for (char c : word) out += c == '\'' ? std::string_view("'\\''") : std::string_view(&c, 1);
    out += '\'';
    return out;
  }
  out += "$'";
  for (std::size_t at = 0; at < word.size();) {
    const std::size_t length = printableCharacter(word.substr(at));
    const auto c = static_cast<unsigned char>(word[at]);
    if (length == 0 || c == '\\' || c == '\'') {
      appendEscaped(out, c);
      // One byte only, so a good character after a broken sequence is still recognised.
      ++at;
    } else {
      out.append(word.substr(at, length));
      at += length;
    }
  }
  out += '\'';
  return out;
}

std::string shownWord(std::string_view word) {
  // The loop below would let an empty word through as nothing at all.
  if (word.empty()) return "''";
  for (char c : word) {
    if (!plain(static_cast<unsigned char>(c))) return quotedWord(word);
  }
  return std::string(word);
}

}  // namespace varnok
