// Small helpers the end-to-end tests share.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace varnok::testing {

// The whole file, bytes as they are; empty when it does not exist.
inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Answers written on a command line, with "\r" standing for Enter.
inline std::string answersFromArgument(std::string_view written) {
  std::string answers;
  for (std::size_t at = 0; at < written.size(); ++at) {
    if (written[at] == '\\' && at + 1 < written.size() && written[at + 1] == 'r') {
      answers += '\r';
      ++at;
    } else {
      answers += written[at];
    }
  }
  return answers;
}

}  // namespace varnok::testing
