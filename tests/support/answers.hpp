// The keys that answer the dialogue, as a test or a tool types them.
#pragma once

#include <string>
#include <string_view>

namespace varnok::testing {

// The answers to every question, and Enter at the go-ahead question.
struct Answers {
  std::string input = "in.txt";
  std::string output = "out.txt";
  int begin = 1;
  int end = 1;
  bool view = false;
};

inline std::string answers(const Answers& given) {
  return given.input + "\r" + given.output + "\r" + std::to_string(given.begin) + "\r" +
         std::to_string(given.end) + "\r" + (given.view ? "y" : "n") + "\r\r";
}

// Answers written on a command line, with "\r" standing for Enter.
inline std::string answersFromArgument(std::string_view written) {
  std::string keys;
  for (std::size_t at = 0; at < written.size(); ++at) {
    if (written[at] == '\\' && at + 1 < written.size() && written[at + 1] == 'r') {
      keys += '\r';
      ++at;
    } else {
      keys += written[at];
    }
  }
  return keys;
}

}  // namespace varnok::testing
