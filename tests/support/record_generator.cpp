/*
 * Cuts each record from the front of one prepared line and writes them in blocks of about 1 MiB
 * until the target size is reached.
 */
#include "support/record_generator.hpp"

#include <cstdio>
#include <random>

namespace varnok::testing {

bool writeRecords(const std::string& path, const RecordShape& shape) {
  const long long target = shape.megabytes * 1000 * 1000;
  std::mt19937_64 random(shape.seed);
  std::uniform_int_distribution<int> length(shape.shortest, shape.longest);
  std::string line;
  // Steps of 7 modulo 95 pass through all printable characters, space to tilde, before one
  // repeats.
  for (int i = 0; i < shape.longest; ++i) line += static_cast<char>(' ' + (i * 7) % 95);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const std::string end = shape.crlf ? "\r\n" : "\n";
  std::string block;
  long long written = 0;
  bool failed = false;
  while (written < target && !failed) {
    const int n = length(random);
    block.append(line, 0, static_cast<std::size_t>(n));
    block += end;
    written += n + static_cast<long long>(end.size());
    if (block.size() >= (1u << 20) || written >= target) {
      failed = std::fwrite(block.data(), 1, block.size(), out) != block.size();
      block.clear();
    }
  }
  // fclose stands first so that it runs even after a failed write; it also reports a failed flush.
  return std::fclose(out) == 0 && !failed;
}

}  // namespace varnok::testing
