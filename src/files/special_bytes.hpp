// The bytes a record reader must stop at and what makes a record "usual": one
// the splitter hands out straight from its buffer and the batch copy may take
// many at a time. Both readers use these, so they cannot disagree on a byte.
//
// Two ways records end (LineEnds); RecordBytes says what each byte does.
#pragma once

#include <algorithm>
#include <array>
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

// What each byte does to records, for each way they end: written here only,
// for the splitter and for every build of the batch copy.
template <LineEnds kEnds>
struct RecordBytes;

template <>
struct RecordBytes<LineEnds::crOrCrLf> {
  // Ends a record ...
  static constexpr std::uint8_t kLineEnd = bytes::kCarriageReturn;
  // ... and takes this along when it comes right after it. Elsewhere it stays
  // in the record, and so does a line end right after it.
  static constexpr std::uint8_t kTakenAlong = bytes::kLineFeed;
  static constexpr std::uint8_t kDropped = bytes::kNul;
  static constexpr std::uint8_t kEndOfData = bytes::kEndOfData;
  // A record holding one of these is not usual: the splitter handles it alone.
  static constexpr std::array<std::uint8_t, 2> kUnusual{kDropped, kEndOfData};
};

template <>
struct RecordBytes<LineEnds::lf> {
  // Ends a record and takes this along when it comes right before it; every
  // other byte is data.
  static constexpr std::uint8_t kLineEnd = bytes::kLineFeed;
  static constexpr std::uint8_t kTakenAlong = bytes::kCarriageReturn;
  static constexpr std::array<std::uint8_t, 0> kUnusual{};
};

template <LineEnds kEnds>
constexpr std::uint8_t highestRecordByte() {
  using Bytes = RecordBytes<kEnds>;
  std::uint8_t highest = std::max(Bytes::kLineEnd, Bytes::kTakenAlong);
  for (const std::uint8_t byte : Bytes::kUnusual) highest = std::max(highest, byte);
  return highest;
}
// Every byte above this is data to both ways: a stretch without a byte up to
// it holds nothing that ends a record or makes one unusual.
inline constexpr std::uint8_t kHighestRecordByte =
    std::max(highestRecordByte<LineEnds::crOrCrLf>(), highestRecordByte<LineEnds::lf>());
static_assert(kHighestRecordByte == 26);

// A byte a reader must stop at: the line end, or one that makes the record
// unusual.
template <LineEnds kEnds = LineEnds::crOrCrLf>
inline bool isSpecialByte(unsigned char byte) {
  using Bytes = RecordBytes<kEnds>;
  bool special = byte == Bytes::kLineEnd;
  for (const std::uint8_t unusual : Bytes::kUnusual) special = special || byte == unusual;
  return special;
}

#if defined(__SSE2__)
// Bit i set when byte i of the 16 at `at` is special.
template <LineEnds kEnds = LineEnds::crOrCrLf>
inline unsigned specialMask16(const char* at) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  __m128i hits =
      _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(RecordBytes<kEnds>::kLineEnd)));
  for (const std::uint8_t unusual : RecordBytes<kEnds>::kUnusual) {
    hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(unusual))));
  }
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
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
  return lineFeed != record &&
         static_cast<unsigned char>(lineFeed[-1]) == RecordBytes<LineEnds::lf>::kTakenAlong;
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
    using Bytes = RecordBytes<LineEnds::crOrCrLf>;
    return end - lineEnd >= 2 && static_cast<unsigned char>(*lineEnd) == Bytes::kLineEnd &&
           (lineEnd == record || static_cast<unsigned char>(lineEnd[-1]) != Bytes::kTakenAlong) &&
           static_cast<std::size_t>(lineEnd - record) <= kMaxRecordLength;
  }
}

}  // namespace varnok
