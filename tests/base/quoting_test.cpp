#include "base/quoting.hpp"

#include <gtest/gtest.h>

#include <string>

namespace varnok {
namespace {

struct QuotingCase {
  std::string word;
  std::string shown;   // where plain words go unquoted (file names)
  std::string quoted;  // always quoted (option and column words, TERM)
};

TEST(Quoting, EveryWordIsOnePrintableLineTheShellWouldTakeBack) {
  const QuotingCase cases[] = {
      {"in.txt", "in.txt", "'in.txt'"},
      {"KYBD:", "KYBD:", "'KYBD:'"},
      {"", "''", "''"},
      {"a b", "'a b'", "'a b'"},
      {"a*b", "'a*b'", "'a*b'"},
      {"it's", "'it'\\''s'", "'it'\\''s'"},
      {"caf\xC3\xA9", "'caf\xC3\xA9'", "'caf\xC3\xA9'"},  // printable UTF-8 stays
      {"a\nb", "$'a\\nb'", "$'a\\nb'"},
      {"a\rb", "$'a\\rb'", "$'a\\rb'"},
      {"\x1B]0;PWNED\a\x1B[2J", "$'\\033]0;PWNED\\a\\033[2J'", "$'\\033]0;PWNED\\a\\033[2J'"},
      {"x\x7F", "$'x\\177'", "$'x\\177'"},
      {"\xC2\x9B"
       "2J",
       "$'\\302\\2332J'", "$'\\302\\2332J'"},                        // C1 CSI as UTF-8
      {"\xFF", "$'\\377'", "$'\\377'"},                              // no UTF-8 at all
      {"\xE2\x80\xA8", "$'\\342\\200\\250'", "$'\\342\\200\\250'"},  // a line separator
      {"back\\slash\n", "$'back\\\\slash\\n'", "$'back\\\\slash\\n'"},
      {"q'\t", "$'q\\'\\t'", "$'q\\'\\t'"},
  };
  for (const QuotingCase& c : cases) {
    EXPECT_EQ(shownWord(c.word), c.shown);
    EXPECT_EQ(quotedWord(c.word), c.quoted);
    for (const char shown : quotedWord(c.word)) {
      const auto byte = static_cast<unsigned char>(shown);
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "a control byte in " << quotedWord(c.word);
    }
  }
}

}  // namespace
}  // namespace varnok
