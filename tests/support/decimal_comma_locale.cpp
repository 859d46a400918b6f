/*
 * Builds a locale with a decimal comma in a folder of its own by running localedef, and switches
 * the process to it for the life of a guard object. The build happens once, on first use, and is
 * shared; if it fails, the reason is kept as text in whyNot_. The guard points LOCPATH at that
 * folder before it sets the locale, and on its end goes back to "C" and the earlier LOCPATH.
 */
#include "support/decimal_comma_locale.hpp"

#include <stdlib.h>

#include <clocale>
#include <stdexcept>

#include "support/program.hpp"
#include "support/text_files.hpp"

namespace varnok::testing {

DecimalCommaLocale::DecimalCommaLocale() {
  const std::filesystem::path made = folder_.path() / kName;
  const std::string advice = std::string("; the test needs the locale ") + kName +
                             " made by localedef -i de_DE -f UTF-8 (Debian package locales)";
  try {
    // --force: a definition that only warns still gives its files.
    Program localedef({.binary = made.string(),
                       .errors = Stream::file(folder_.path() / "localedef.log"),
                       .through = {"localedef", "--force", "-i", "de_DE", "-f", "UTF-8"}});
    localedef.wait();
  } catch (const std::runtime_error& error) {
    whyNot_ = error.what() + advice;
    return;
  }
  // The files decide, not localedef's exit status, which may report mere warnings.
  if (!std::filesystem::exists(made / "LC_NUMERIC") ||
      !std::filesystem::exists(made / "LC_CTYPE")) {
    whyNot_ = "localedef made no locale: " + slurp(folder_.path() / "localedef.log") + advice;
  }
}

const DecimalCommaLocale& DecimalCommaLocale::made() {
  static const DecimalCommaLocale locale;
  return locale;
}

InDecimalCommaLocale::InDecimalCommaLocale(const DecimalCommaLocale& locale) {
  // Copied before setenv, which may invalidate the pointer from getenv. The flag tells an unset
  // variable from an empty one.
  if (const char* previous = std::getenv("LOCPATH")) {
    hadLocpath_ = true;
    previousLocpath_ = previous;
  }
  ::setenv("LOCPATH", locale.folder().c_str(), 1);
  std::setlocale(LC_ALL, DecimalCommaLocale::kName);
}

InDecimalCommaLocale::~InDecimalCommaLocale() {
  std::setlocale(LC_ALL, "C");
  if (hadLocpath_) {
    ::setenv("LOCPATH", previousLocpath_.c_str(), 1);
  } else {
    ::unsetenv("LOCPATH");
  }
}

// Reads the locale in force, so a comma shows that the switch took hold.
std::string InDecimalCommaLocale::decimalPoint() {
  return std::localeconv()->decimal_point;
}

}  // namespace varnok::testing
