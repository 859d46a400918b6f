// The bytes a record reader must stop at and what makes a record "usual": one
// the splitter hands out straight from its buffer and the batch copy may take
// many at a time. Both readers use these, so they cannot disagree on a byte.
//
// Two ways records end (LineEnds). By default 0 is dropped, 13 ends a record
// and 26 ends the data. For LF text only 10 ends a record (with a 13 right
// before it); every other byte is data.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/control_bytes.hpp"

namespace varnok {

inline constexpr std::size_t kMaxRecordLength = 32767;

// Whether the scans below can take sixteen bytes at a time (SSE2: every
// x86-64). Each takes a choice too, so that the tests compare both ways on any
// machine that has both.
#if defined(__SSE2__)
inline constexpr bool kSixteenAtATime = true;
#else
inline constexpr bool kSixteenAtATime = false;
#endif

// How the records of a file end. crOrCrLf: 13 ends a record and takes a 10
// right after it along, written as 13 and 10. lf (the command line's --lf): 10
// ends a record and takes a 13 right before it along, written as 10 alone.
enum class LineEnds { crOrCrLf, lf };

template <LineEnds kEnds = LineEnds::crOrCrLf>
inline bool isSpecialByte(unsigned char byte) {
  if constexpr (kEnds == LineEnds::lf) {
    return byte == bytes::kLineFeed;
  } else {
    return byte == bytes::kNul || byte == bytes::kCarriageReturn || byte == bytes::kEndOfData;
  }
}

#if defined(__SSE2__)
// Bit i set when byte i of the 16 at `at` is special.
template <LineEnds kEnds = LineEnds::crOrCrLf>
inline unsigned specialMask16(const char* at) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  if constexpr (kEnds == LineEnds::lf) {
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(bytes::kLineFeed))));
  } else {
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(bytes::kCarriageReturn)),
                                  _mm_cmpeq_epi8(bytes, _mm_set1_epi8(bytes::kEndOfData))),
                     _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
  }
}
#endif

// Bit i set when byte i of the `count` (at most 64) at `at` is special.
template <LineEnds kEnds = LineEnds::crOrCrLf, bool kSixteen = kSixteenAtATime>
inline std::uint64_t specialMask64(const char* at, std::ptrdiff_t count) {
#if defined(__SSE2__)
  if (kSixteen && count == 64) {
    std::uint64_t bits = 0;
    for (int part = 0; part < 4; ++part) {
      bits |= static_cast<std::uint64_t>(specialMask16<kEnds>(at + 16 * part)) << (16 * part);
    }
    return bits;
  }
#endif
  std::uint64_t bits = 0;
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    if (isSpecialByte<kEnds>(static_cast<unsigned char>(at[i]))) bits |= std::uint64_t{1} << i;
  }
  return bits;
}

// The first special byte in [from, to), or `to`. Sixteen bytes at a time where
// SSE2 is there (every x86-64): this scan is most of the work per record.
template <LineEnds kEnds = LineEnds::crOrCrLf, bool kSixteen = kSixteenAtATime>
inline const char* findSpecial(const char* from, const char* to) {
#if defined(__SSE2__)
  while (kSixteen && to - from >= 16) {
    const unsigned mask = specialMask16<kEnds>(from);
    if (mask != 0) return from + __builtin_ctz(mask);
    from += 16;
  }
#endif
  while (from != to && !isSpecialByte<kEnds>(static_cast<unsigned char>(*from))) ++from;
  return from;
}

// For LF text: whether the 10 at `lineFeed`, ending the record that starts at
// `record`, has a 13 of that record right before it (part of the line end).
inline bool carriageReturnBefore(const char* record, const char* lineFeed) {
  return lineFeed != record && static_cast<unsigned char>(lineFeed[-1]) == bytes::kCarriageReturn;
}

// Whether the record from `record` to `lineEnd`, the first special byte after
// it, is usual in a buffer that ends at `end`. By default: ended by a 13 that
// is not the buffer's last byte (a 10 may follow in the next buffer) and does
// not follow a 10 of the record. For LF text: ended by a 10 at all. Either
// way no longer than 32767 bytes without its line end.
template <LineEnds kEnds = LineEnds::crOrCrLf>
inline bool endsUsualRecord(const char* record, const char* lineEnd, const char* end) {
  if constexpr (kEnds == LineEnds::lf) {
    return lineEnd != end && static_cast<std::size_t>(lineEnd - record) -
                                     (carriageReturnBefore(record, lineEnd) ? 1 : 0) <=
                                 kMaxRecordLength;
  } else {
    return end - lineEnd >= 2 && static_cast<unsigned char>(*lineEnd) == bytes::kCarriageReturn &&
           (lineEnd == record || static_cast<unsigned char>(lineEnd[-1]) != bytes::kLineFeed) &&
           static_cast<std::size_t>(lineEnd - record) <= kMaxRecordLength;
  }
}

}  // namespace varnok
