// The instruction kernels of the batch copy: what it asks of 64 bytes at a
// time and its two copies, built for each set of instructions. Private to the
// batch copy (batch_copy.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#define VARNOK_WIDE_BATCH 1
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "files/special_bytes.hpp"

namespace varnok::batch {

// The bytes of 64 that matter to the batch (see RecordBytes): one bit each for
// the line ends and for the bytes they take along, and whether there is a byte
// that makes a record unusual.
struct BlockBits {
  std::uint64_t ends = 0;
  std::uint64_t takenAlong = 0;
  bool unusual = false;
};

// The instructions the batch is built from, three times over: a byte at a
// time, which every machine runs; SSE2, which every x86-64 has; and AVX2 with
// the bit instructions that came with it, on the processors that have them.
// The code of the batch is the same, only built for each.
struct BytewiseKernels {
  template <LineEnds kEnds>
  static BlockBits blockBits(const char* at) {
    using Bytes = RecordBytes<kEnds>;
    BlockBits bits;
    for (int i = 0; i < 64; ++i) {
      const auto byte = static_cast<unsigned char>(at[i]);
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (byte == Bytes::kLineEnd) bits.ends |= bit;
      if (byte == Bytes::kTakenAlong) bits.takenAlong |= bit;
      for (const std::uint8_t unusual : Bytes::kUnusual) bits.unusual |= byte == unusual;
    }
    return bits;
  }

  // The bytes a reader stops at (specialMask64).
  template <LineEnds kEnds>
  static std::uint64_t specialBits(const char* at) {
    return specialMask64<kEnds, false>(at, 64);
  }

  // Whether the 64 bytes at `at` are all data to every way of ending records:
  // no byte up to kHighestRecordByte, and so nothing that ends a record or
  // makes one unusual.
  static bool holdsOnlyData(const char* at) {
    for (int i = 0; i < 64; ++i) {
      if (static_cast<unsigned char>(at[i]) <= kHighestRecordByte) return false;
    }
    return true;
  }

  // Bit i set when byte i of the 64 at `at` is one of kBytes (for --check: the
  // control bytes a cut may take).
  template <std::uint8_t... kBytes>
  static std::uint64_t bitsOf(const char* at) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 64; ++i) {
      const auto byte = static_cast<unsigned char>(at[i]);
      if (((byte == kBytes) || ...)) bits |= std::uint64_t{1} << i;
    }
    return bits;
  }

  // Copies 160 bytes.
  static void copyFixed(char* to, const char* from) { std::memcpy(to, from, 160); }
  // Copies `count` bytes, more than 160.
  static void copyLong(char* to, const char* from, std::size_t count) {
    std::memcpy(to, from, count);
  }
};

#if defined(__SSE2__)
struct Sse2Kernels {
  template <LineEnds kEnds>
  static BlockBits blockBits(const char* at) {
    using Bytes = RecordBytes<kEnds>;
    BlockBits bits;
    __m128i unusual = _mm_setzero_si128();
    for (int part = 0; part < 4; ++part) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
      const int shift = 16 * part;
      bits.ends |= maskOf(equal(bytes, Bytes::kLineEnd)) << shift;
      bits.takenAlong |= maskOf(equal(bytes, Bytes::kTakenAlong)) << shift;
      for (const std::uint8_t byte : Bytes::kUnusual) {
        unusual = _mm_or_si128(unusual, equal(bytes, byte));
      }
    }
    bits.unusual = _mm_movemask_epi8(unusual) != 0;
    return bits;
  }

  template <LineEnds kEnds>
  static std::uint64_t specialBits(const char* at) {
    return specialMask64<kEnds, true>(at, 64);
  }

  static bool holdsOnlyData(const char* at) {
    const __m128i limit = _mm_set1_epi8(static_cast<char>(kHighestRecordByte));
    __m128i low = _mm_setzero_si128();
    for (int part = 0; part < 4; ++part) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
      low = _mm_or_si128(low, _mm_cmpeq_epi8(_mm_min_epu8(bytes, limit), bytes));
    }
    return _mm_movemask_epi8(low) == 0;
  }

  template <std::uint8_t... kBytes>
  static std::uint64_t bitsOf(const char* at) {
    std::uint64_t bits = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
      __m128i hits = _mm_setzero_si128();
      ((hits = _mm_or_si128(hits, equal(bytes, kBytes))), ...);
      bits |= maskOf(hits) << (16 * part);
    }
    return bits;
  }

  static void copyFixed(char* to, const char* from) {
    for (int at = 0; at < 160; at += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
    }
  }
  static void copyLong(char* to, const char* from, std::size_t count) {
    std::memcpy(to, from, count);
  }

 private:
  static __m128i equal(__m128i bytes, std::uint8_t byte) {
    return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(byte)));
  }
  static std::uint64_t maskOf(__m128i hits) {
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
  }
};
#endif

#if defined(VARNOK_WIDE_BATCH)
#define VARNOK_WIDE [[gnu::target("avx2,popcnt,bmi")]]
struct Avx2Kernels {
  template <LineEnds kEnds>
  VARNOK_WIDE static BlockBits blockBits(const char* at) {
    using Bytes = RecordBytes<kEnds>;
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    BlockBits bits{maskOf(equal(low, Bytes::kLineEnd), equal(high, Bytes::kLineEnd)),
                   maskOf(equal(low, Bytes::kTakenAlong), equal(high, Bytes::kTakenAlong))};
    if constexpr (!Bytes::kUnusual.empty()) {
      __m256i unusual = _mm256_setzero_si256();
      for (const std::uint8_t byte : Bytes::kUnusual) {
        unusual = _mm256_or_si256(unusual, _mm256_or_si256(equal(low, byte), equal(high, byte)));
      }
      bits.unusual = _mm256_testz_si256(unusual, unusual) == 0;
    }
    return bits;
  }

  template <LineEnds kEnds>
  VARNOK_WIDE static std::uint64_t specialBits(const char* at) {
    return specialMask64<kEnds, true>(at, 64);
  }

  VARNOK_WIDE static bool holdsOnlyData(const char* at) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    const __m256i limit = _mm256_set1_epi8(static_cast<char>(kHighestRecordByte));
    const __m256i below = _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(low, limit), low),
                                          _mm256_cmpeq_epi8(_mm256_min_epu8(high, limit), high));
    return _mm256_testz_si256(below, below) != 0;
  }

  template <std::uint8_t... kBytes>
  VARNOK_WIDE static std::uint64_t bitsOf(const char* at) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    __m256i lowHits = _mm256_setzero_si256();
    __m256i highHits = _mm256_setzero_si256();
    ((lowHits = _mm256_or_si256(lowHits, equal(low, kBytes)),
      highHits = _mm256_or_si256(highHits, equal(high, kBytes))),
     ...);
    return maskOf(lowHits, highHits);
  }

  VARNOK_WIDE static void copyFixed(char* to, const char* from) {
    copy32(to, from);
    copy32(to + 32, from + 32);
    copy32(to + 64, from + 64);
    copy32(to + 96, from + 96);
    copy32(to + 128, from + 128);
  }

  // Copies `count` bytes, more than 160, without a call (which would cost
  // the loop its vector registers): 32 at a time, the last 32 over the end
  // of the ones before.
  VARNOK_WIDE static void copyLong(char* to, const char* from, std::size_t count) {
    for (std::size_t at = 0; at + 32 < count; at += 32) copy32(to + at, from + at);
    copy32(to + count - 32, from + count - 32);
  }

 private:
  VARNOK_WIDE static __m256i equal(__m256i bytes, std::uint8_t byte) {
    return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(byte)));
  }
  VARNOK_WIDE static void copy32(char* to, const char* from) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
  }
  VARNOK_WIDE static std::uint64_t maskOf(__m256i low, __m256i high) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
  }
};
#endif

}  // namespace varnok::batch
