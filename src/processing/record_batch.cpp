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
using batch::withFraming;
#if defined(__SSE2__)
using batch::Sse2Kernels;
#endif
#if defined(VARNOK_WIDE_BATCH)
using batch::Avx2Kernels;
using batch::Avx512Kernels;
#endif

// Each framing and each column unit gets its code to itself, not inlined:
// the default's is what it is without LF text. Flattened, so that the wide
// instructions reach every part of the loop.
template <class Framing, class Unit, class Kernels>
[[gnu::noinline, gnu::flatten]] CopiedBatch copyRecords(std::string_view input, char* output,
                                                        std::size_t room, ColumnRange columns,
                                                        bool stopBeforeCut, Framing framing) {
  return BatchCopy<Framing, Unit, Kernels>(input, output, room, columns, stopBeforeCut, framing)
      .copy();
}

#if defined(VARNOK_WIDE_BATCH)
template <class Framing, class Unit>
VARNOK_WIDE [[gnu::noinline, gnu::flatten]] CopiedBatch copyRecordsAvx2(
    std::string_view input, char* output, std::size_t room, ColumnRange columns, bool stopBeforeCut,
    Framing framing) {
  return BatchCopy<Framing, Unit, Avx2Kernels>(input, output, room, columns, stopBeforeCut, framing)
      .copy();
}

template <class Framing, class Unit>
VARNOK_WIDEST [[gnu::noinline, gnu::flatten]] CopiedBatch copyRecordsAvx512(
    std::string_view input, char* output, std::size_t room, ColumnRange columns, bool stopBeforeCut,
    Framing framing) {
  return BatchCopy<Framing, Unit, Avx512Kernels>(input, output, room, columns, stopBeforeCut,
                                                 framing)
      .copy();
}
#endif

Instructions bestInstructions() {
#if defined(VARNOK_WIDE_BATCH) && defined(VARNOK_CPU_FEATURES_OF_LIBC)
  // What the C library's loader found at start-up: asking the processor
  // again (the compiler's own probe) costs a run as many CPUID instructions,
  // each a trip to the host in a virtual machine.
  // VBMI (--profile's look-up of 128 bytes) comes with VBMI2 on every
  // processor that has it: one set of AVX-512 for all.
  if (CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) && CPU_FEATURE_ACTIVE(AVX512VL) &&
      CPU_FEATURE_ACTIVE(AVX512_VBMI) && CPU_FEATURE_ACTIVE(AVX512_VBMI2) &&
      CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(POPCNT) && CPU_FEATURE_ACTIVE(BMI1) &&
      CPU_FEATURE_ACTIVE(BMI2)) {
    return Instructions::avx512;
  }
  if (CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(POPCNT) && CPU_FEATURE_ACTIVE(BMI1)) {
    return Instructions::avx2;
  }
#elif defined(VARNOK_WIDE_BATCH)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
      __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("avx2") &&
      __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
      __builtin_cpu_supports("bmi2")) {
    return Instructions::avx512;
  }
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

Instructions instructionsToRun(Instructions asked) {
  return asked == Instructions::best || !canRun(asked) ? best() : asked;
}

bool canRun(Instructions instructions) {
  switch (instructions) {
    case Instructions::avx512:
      return best() == Instructions::avx512;
    case Instructions::avx2:
      return best() == Instructions::avx512 || best() == Instructions::avx2;
    case Instructions::sse2:
      return best() != Instructions::bytewise;
    default:
      return true;
  }
}

template <class Unit>
CopiedBatch copyUsualRecords(std::string_view input, char* output, std::size_t room,
                             ColumnRange columns, bool stopBeforeCut, RecordFraming framing,
                             Instructions instructions) {
  // Chosen once a batch, not tested per record.
  switch (instructionsToRun(instructions)) {
#if defined(VARNOK_WIDE_BATCH)
    case Instructions::avx512:
      return withFraming(framing, columns, [&](auto framed) {
        return copyRecordsAvx512<decltype(framed), Unit>(input, output, room, columns,
                                                         stopBeforeCut, framed);
      });
    case Instructions::avx2:
      return withFraming(framing, columns, [&](auto framed) {
        return copyRecordsAvx2<decltype(framed), Unit>(input, output, room, columns, stopBeforeCut,
                                                       framed);
      });
#endif
#if defined(__SSE2__)
    case Instructions::sse2:
      return withFraming(framing, columns, [&](auto framed) {
        return copyRecords<decltype(framed), Unit, Sse2Kernels>(input, output, room, columns,
                                                                stopBeforeCut, framed);
      });
#endif
    default:
      return withFraming(framing, columns, [&](auto framed) {
        return copyRecords<decltype(framed), Unit, BytewiseKernels>(input, output, room, columns,
                                                                    stopBeforeCut, framed);
      });
  }
}

// Each unit's copy, built here.
template CopiedBatch copyUsualRecords<ByteColumns>(std::string_view, char*, std::size_t,
                                                   ColumnRange, bool, RecordFraming, Instructions);
template CopiedBatch copyUsualRecords<Utf8Columns>(std::string_view, char*, std::size_t,
                                                   ColumnRange, bool, RecordFraming, Instructions);

}  // namespace varnok