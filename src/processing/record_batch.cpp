#include "processing/record_batch.hpp"

#include "processing/batch_copy.hpp"

// glibc's header declares its functions with C's _Bool, which clang refuses in
// C++; clang builds take the compiler's probe.
#if defined(VARNOK_WIDE_BATCH) && defined(__has_include) && !defined(__clang__)
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define VARNOK_CPU_FEATURES_OF_LIBC 1
#endif
#endif

namespace varnok {

namespace {

using batch::BatchCopy;
using batch::BytewiseKernels;
#if defined(__SSE2__)
using batch::Sse2Kernels;
#endif
#if defined(VARNOK_WIDE_BATCH)
using batch::Avx2Kernels;
#endif

// Each way of ending records and each column unit gets its code to itself,
// not inlined: the default's is what it is without LF text. Flattened, so
// that the wide instructions reach every part of the loop.
template <LineEnds kEnds, class Unit, class Kernels>
[[gnu::noinline, gnu::flatten]] CopiedBatch copyRecords(std::string_view input, char* output,
                                                        std::size_t room, ColumnRange columns,
                                                        bool stopBeforeCut) {
  return BatchCopy<kEnds, Unit, Kernels>(input, output, room, columns, stopBeforeCut).copy();
}

#if defined(VARNOK_WIDE_BATCH)
template <LineEnds kEnds, class Unit>
VARNOK_WIDE [[gnu::noinline, gnu::flatten]] CopiedBatch copyRecordsAvx2(std::string_view input,
                                                                        char* output,
                                                                        std::size_t room,
                                                                        ColumnRange columns,
                                                                        bool stopBeforeCut) {
  return BatchCopy<kEnds, Unit, Avx2Kernels>(input, output, room, columns, stopBeforeCut).copy();
}
#endif

template <class Unit, class Kernels>
CopiedBatch copyRecordsWith(std::string_view input, char* output, std::size_t room,
                            ColumnRange columns, bool stopBeforeCut, LineEnds ends) {
  return ends == LineEnds::lf
             ? copyRecords<LineEnds::lf, Unit, Kernels>(input, output, room, columns, stopBeforeCut)
             : copyRecords<LineEnds::crOrCrLf, Unit, Kernels>(input, output, room, columns,
                                                              stopBeforeCut);
}

Instructions bestInstructions() {
#if defined(VARNOK_WIDE_BATCH) && defined(VARNOK_CPU_FEATURES_OF_LIBC)
  // What the C library's loader found at start-up: asking the processor
  // again (the compiler's own probe) costs a run as many CPUID instructions,
  // each a trip to the host in a virtual machine.
  if (CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(POPCNT) && CPU_FEATURE_ACTIVE(BMI1)) {
    return Instructions::avx2;
  }
#elif defined(VARNOK_WIDE_BATCH)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
      __builtin_cpu_supports("bmi")) {
    return Instructions::avx2;
  }
#endif
#if defined(__SSE2__)
  return Instructions::sse2;
#else
  return Instructions::bytewise;
#endif
}

Instructions best() {
  static const Instructions chosen = bestInstructions();
  return chosen;
}

}  // namespace

bool canRun(Instructions instructions) {
  switch (instructions) {
    case Instructions::avx2:
      return best() == Instructions::avx2;
    case Instructions::sse2:
      return best() != Instructions::bytewise;
    default:
      return true;
  }
}

template <class Unit>
CopiedBatch copyUsualRecords(std::string_view input, char* output, std::size_t room,
                             ColumnRange columns, bool stopBeforeCut, LineEnds ends,
                             Instructions instructions) {
  // Chosen once a batch, not tested per record.
  if (instructions == Instructions::best || !canRun(instructions)) instructions = best();
  switch (instructions) {
#if defined(VARNOK_WIDE_BATCH)
    case Instructions::avx2:
      return ends == LineEnds::lf
                 ? copyRecordsAvx2<LineEnds::lf, Unit>(input, output, room, columns, stopBeforeCut)
                 : copyRecordsAvx2<LineEnds::crOrCrLf, Unit>(input, output, room, columns,
                                                             stopBeforeCut);
#endif
#if defined(__SSE2__)
    case Instructions::sse2:
      return copyRecordsWith<Unit, Sse2Kernels>(input, output, room, columns, stopBeforeCut, ends);
#endif
    default:
      return copyRecordsWith<Unit, BytewiseKernels>(input, output, room, columns, stopBeforeCut,
                                                    ends);
  }
}

// Each unit's copy, built here.
template CopiedBatch copyUsualRecords<ByteColumns>(std::string_view, char*, std::size_t,
                                                   ColumnRange, bool, LineEnds, Instructions);

}  // namespace varnok