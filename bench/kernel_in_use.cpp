// Names the set of instructions the batch copy takes on this processor, by the
// program's own choice (record_batch: the best that canRun gives), for
// bench/report to print beside its figures.
//   kernel_in_use
#include <cstdio>

#include "processing/record_batch.hpp"

int main() {
  using varnok::canRun;
  using varnok::Instructions;
  const char* const name = canRun(Instructions::avx512) ? "AVX-512"
                           : canRun(Instructions::avx2) ? "AVX2"
                           : canRun(Instructions::sse2) ? "SSE2"
                                                        : "byte at a time";
  std::puts(name);
  return 0;
}
