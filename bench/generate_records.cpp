// Writes a deterministic text file of records for the benchmarks: lengths
// spread evenly over [shortest, longest], printable bytes, CR LF or LF ends.
//   generate_records OUTPUT MEGABYTES SHORTEST LONGEST crlf|lf [SEED]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s OUTPUT MEGABYTES SHORTEST LONGEST crlf|lf [SEED]\n", argv[0]);
    return 2;
  }
  const long long target = std::atoll(argv[2]) * 1000 * 1000;
  const int shortest = std::atoi(argv[3]);
  const int longest = std::atoi(argv[4]);
  const bool crlf = std::strcmp(argv[5], "crlf") == 0;
  std::mt19937_64 random(argc > 6 ? std::strtoull(argv[6], nullptr, 10) : 20261223);
  std::uniform_int_distribution<int> length(shortest, longest);
  std::string line;
  for (int i = 0; i < longest; ++i) line += static_cast<char>(' ' + (i * 7) % 95);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return 1;
  const std::string end = crlf ? "\r\n" : "\n";
  std::string block;
  long long written = 0;
  while (written < target) {
    const int n = length(random);
    block.append(line, 0, static_cast<std::size_t>(n));
    block += end;
    written += n + static_cast<long long>(end.size());
    if (block.size() >= (1u << 20) || written >= target) {
      if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) return 1;
      block.clear();
    }
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
