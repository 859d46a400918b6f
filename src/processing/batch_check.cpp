// The batch walk built for --check: the copy's own walk (batch_copy.hpp), for
// each framing, column unit and set of instructions, with nothing written.
#include "processing/batch_copy.hpp"
#include "processing/cut_check.hpp"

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

// As the copy's builds (record_batch.cpp): each its own code, flattened.
template <class Framing, class Unit, class Kernels>
[[gnu::noinline, gnu::flatten]] CheckedBatch checkRecords(std::string_view input,
                                                          ColumnRange columns, Framing framing) {
  // Null and 0 stand in for an output, since this walk writes nothing; the result comes back as a
  // CheckedBatch alone.
  return BatchCopy<Framing, Unit, Kernels, true>(input, nullptr, 0, columns, false, framing).copy();
}

#if defined(VARNOK_WIDE_BATCH)
// Kept apart from checkRecords because VARNOK_WIDE applies to a whole function. Flattening pulls
// the walk into this body, and noinline keeps that body out of checkUsualRecords, which must run
// whatever the instructions chosen.
template <class Framing, class Unit>
VARNOK_WIDE [[gnu::noinline, gnu::flatten]] CheckedBatch checkRecordsAvx2(std::string_view input,
                                                                          ColumnRange columns,
                                                                          Framing framing) {
  return BatchCopy<Framing, Unit, Avx2Kernels, true>(input, nullptr, 0, columns, false, framing)
      .copy();
}

template <class Framing, class Unit>
VARNOK_WIDEST [[gnu::noinline, gnu::flatten]] CheckedBatch checkRecordsAvx512(
    std::string_view input, ColumnRange columns, Framing framing) {
  return BatchCopy<Framing, Unit, Avx512Kernels, true>(input, nullptr, 0, columns, false, framing)
      .copy();
}
#endif

}  // namespace

// Turns the framing and instruction set, known only at run time, into template arguments, so that
// the walk itself need not choose between them for each record.
template <class Unit>
CheckedBatch checkUsualRecords(std::string_view input, ColumnRange columns, RecordFraming framing,
                               Instructions instructions) {
  switch (instructionsToRun(instructions)) {
#if defined(VARNOK_WIDE_BATCH)
    case Instructions::avx512:
      // The lambda is generic because each framing is a type of its own: decltype(framed) picks
      // the build, and the object goes along as its value.
      return withFraming(framing, columns, [&](auto framed) {
        return checkRecordsAvx512<decltype(framed), Unit>(input, columns, framed);
      });
    case Instructions::avx2:
      return withFraming(framing, columns, [&](auto framed) {
        return checkRecordsAvx2<decltype(framed), Unit>(input, columns, framed);
      });
#endif
#if defined(__SSE2__)
    case Instructions::sse2:
      return withFraming(framing, columns, [&](auto framed) {
        return checkRecords<decltype(framed), Unit, Sse2Kernels>(input, columns, framed);
      });
#endif
    // Also takes any set whose case is not compiled in: without VARNOK_WIDE_BATCH, for instance, a
    // result of avx2 would land here and be checked bytewise.
    default:
      return withFraming(framing, columns, [&](auto framed) {
        return checkRecords<decltype(framed), Unit, BytewiseKernels>(input, columns, framed);
      });
  }
}

// The template's body is in this source file, so callers elsewhere link to these two
// instantiations; another column unit needs its own line here.
template CheckedBatch checkUsualRecords<ByteColumns>(std::string_view, ColumnRange, RecordFraming,
                                                     Instructions);
template CheckedBatch checkUsualRecords<Utf8Columns>(std::string_view, ColumnRange, RecordFraming,
                                                     Instructions);

}  // namespace varnok
