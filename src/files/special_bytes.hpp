// The bytes a record reader must stop at (0 dropped, 13 ending a record, 26
// ending the data) and what makes a record "usual": one the splitter hands out
// straight from its buffer and the batch copy may take many at a time. Both
// readers use these, so they cannot disagree on a byte.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/control_bytes.hpp"

namespace varnok {

inline constexpr std::size_t kMaxRecordLength = 32767;

inline bool isSpecialByte(unsigned char byte) {
  return byte == bytes::kNul || byte == bytes::kCarriageReturn || byte == bytes::kEndOfData;
}

#if defined(__SSE2__)
// Bit i set when byte i of the 16 at `at` is special.
inline unsigned specialMask16(const char* at) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i hits =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(bytes::kCarriageReturn)),
                                _mm_cmpeq_epi8(bytes, _mm_set1_epi8(bytes::kEndOfData))),
                   _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#endif

// Bit i set when byte i of the `count` (at most 64) at `at` is special.
inline std::uint64_t specialMask64(const char* at, std::ptrdiff_t count) {
#if defined(__SSE2__)
  if (count == 64) {
    std::uint64_t bits = 0;
    for (int part = 0; part < 4; ++part) {
      bits |= static_cast<std::uint64_t>(specialMask16(at + 16 * part)) << (16 * part);
    }
    return bits;
  }
#endif
  std::uint64_t bits = 0;
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    if (isSpecialByte(static_cast<unsigned char>(at[i]))) bits |= std::uint64_t{1} << i;
  }
  return bits;
}

// The first special byte in [from, to), or `to`. Sixteen bytes at a time where
// SSE2 is there (every x86-64): this scan is most of the work per record.
inline const char* findSpecial(const char* from, const char* to) {
#if defined(__SSE2__)
  while (to - from >= 16) {
    const unsigned mask = specialMask16(from);
    if (mask != 0) return from + __builtin_ctz(mask);
    from += 16;
  }
#endif
  while (from != to && !isSpecialByte(static_cast<unsigned char>(*from))) ++from;
  return from;
}

// Whether the record from `record` to `lineEnd`, the first special byte after
// it, is usual in a buffer that ends at `end`: ended by a 13 that is not the
// buffer's last byte (a 10 may follow in the next buffer) and does not follow a
// 10 of the record, and no longer than 32767 bytes.
inline bool endsUsualRecord(const char* record, const char* lineEnd, const char* end) {
  return end - lineEnd >= 2 && static_cast<unsigned char>(*lineEnd) == bytes::kCarriageReturn &&
         (lineEnd == record || static_cast<unsigned char>(lineEnd[-1]) != bytes::kLineFeed) &&
         static_cast<std::size_t>(lineEnd - record) <= kMaxRecordLength;
}

}  // namespace varnok
