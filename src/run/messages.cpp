/*
 * Words the program's notices and prints them: the other functions only return text, without
 * prefix or line end, which sayOnStandardError adds as it writes to standard error.
 */
#include "run/messages.hpp"

#include <cstdio>
#include <string>

#include "base/failure.hpp"
#include "base/quoting.hpp"

namespace varnok {

// Both parts are printed by explicit length, since a string_view need not end in a null.
void sayOnStandardError(std::string_view text, std::optional<NamedFile> about) {
  // Without a file nothing is built: the line that says memory ran out needs none.
  std::string name;
  if (about) name = about->name == "-" ? std::string(about->dash) : shownWord(about->name);
  std::fprintf(stderr, "varnok: %.*s%s%.*s\n", static_cast<int>(name.size()), name.data(),
               about ? ": " : "", static_cast<int>(text.size()), text.data());
}

std::string failureLine(const Failure& failure) {
  return std::string(failureWords(failure)) + " (error " + std::to_string(failure.failureNumber) +
         ")";
}

std::string lineFeedsAsDataNotice(std::uint64_t count) {
  return "the input's lines end with LF alone (" + std::to_string(count) +
         " of them), read as data of one record; try --lf";
}

std::string splitCharactersNotice(double records, double first) {
  // std::to_string on a double would give "3.000000", so the count goes through an integer first.
  const auto whole = [](double count) { return std::to_string(static_cast<std::uint64_t>(count)); };
  const std::string which = records == 1.0 ? "1 record had a UTF-8 character cut in two (record "
                                           : whole(records) +
                                                 " records had a UTF-8 character cut in two "
                                                 "(the first is record ";
  // Closes the parenthesis either wording leaves open: 3 records, first 7, end in "(the first is
  // record 7)".
  return which + whole(first) + "); --utf8 counts characters";
}

}  // namespace varnok
