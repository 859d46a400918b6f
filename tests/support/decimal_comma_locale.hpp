// A locale whose numbers have a decimal comma, de_DE.UTF-8, for the tests that
// hold the program's numbers to their own rules whatever the locale. Made with
// localedef into a folder of the tests' own and found there through LOCPATH:
// the system's locales stay as they are and no root is needed, only the
// definitions of Debian's `locales` package (the Makefile installs it). Made
// once per test program, on first use.
#pragma once

#include <string>

#include "support/temporary_folder.hpp"

namespace varnok::testing {

class DecimalCommaLocale {
 public:
  static constexpr const char* kName = "de_DE.UTF-8";

  // This test program's, made on first use.
  static const DecimalCommaLocale& made();

  // "" once made; otherwise why not, for the test that skips.
  const std::string& whyNot() const { return whyNot_; }
  // For a program's environment: where the locale is.
  std::string locpath() const { return "LOCPATH=" + folder_.path().string(); }
  const std::filesystem::path& folder() const { return folder_.path(); }

  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

 private:
  DecimalCommaLocale();

  TemporaryFolder folder_{"locale"};
  std::string whyNot_;
};

// The test process in the locale, every category, for as long as this lives,
// as a program is that calls setlocale(LC_ALL, "") under LANG=de_DE.UTF-8;
// then in the C locale again, with LOCPATH as it was.
class InDecimalCommaLocale {
 public:
  explicit InDecimalCommaLocale(const DecimalCommaLocale& locale);
  ~InDecimalCommaLocale();
  InDecimalCommaLocale(const InDecimalCommaLocale&) = delete;
  InDecimalCommaLocale& operator=(const InDecimalCommaLocale&) = delete;

  // The locale's decimal point as the C library now writes it: "," once in it.
  static std::string decimalPoint();

 private:
  std::string previousLocpath_;
  bool hadLocpath_ = false;
};

}  // namespace varnok::testing
