// Writes a deterministic text file of records for the benchmarks and the
// large-input test (see support/record_generator.hpp).
//   generate_records OUTPUT MEGABYTES SHORTEST LONGEST crlf|lf [SEED]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/record_generator.hpp"

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s OUTPUT MEGABYTES SHORTEST LONGEST crlf|lf [SEED]\n", argv[0]);
    return 2;
  }
  varnok::testing::RecordShape shape;
  shape.megabytes = std::atoll(argv[2]);
  shape.shortest = std::atoi(argv[3]);
  shape.longest = std::atoi(argv[4]);
  shape.crlf = std::strcmp(argv[5], "crlf") == 0;
  if (argc > 6) shape.seed = std::strtoull(argv[6], nullptr, 10);
  return varnok::testing::writeRecords(argv[1], shape) ? 0 : 1;
}
