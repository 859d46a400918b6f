// Deterministic text files of records, for the benchmarks and the run over
// more than 4 GiB: lengths spread evenly over [shortest, longest], printable
// bytes, CR LF or LF line ends, the same file for the same seed.
#pragma once

#include <cstdint>
#include <string>

namespace varnok::testing {

struct RecordShape {
  long long megabytes = 1;  // of 1000 * 1000 bytes; the last record may pass it
  int shortest = 0;
  int longest = 80;
  bool crlf = true;  // false: LF alone
  std::uint64_t seed = 20261223;
};

// Writes the records to `path` (a FIFO will do); false when that failed.
bool writeRecords(const std::string& path, const RecordShape& shape);

}  // namespace varnok::testing
