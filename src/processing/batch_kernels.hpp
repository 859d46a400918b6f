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

// The instructions the batch is built from, four times over: a byte at a
// time, which every machine runs; SSE2, which every x86-64 has; AVX2 with the
// bit instructions that came with it, and AVX-512 with its instructions for
// bytes and their compress, on the processors that have them. The code of the
// batch is the same, only built for each; where a set of instructions can
// write 64 bytes without those of a mask at once (kCompresses), a block of
// usual records goes out that way (batch_holes.hpp) rather than as runs.
struct BytewiseKernels {
  static constexpr bool kCompresses = false;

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
  static constexpr bool kCompresses = false;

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
  static constexpr bool kCompresses = false;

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

// AVX-512 with its instructions for bytes (BW), their look-ups (VBMI) and
// their compress (VBMI2): 64 bytes are one register, each of their masks one
// compare, and the bytes of a block that a mask keeps go out in one compress.
#define VARNOK_WIDEST \
  [[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,avx2,popcnt,bmi,bmi2")]]
struct Avx512Kernels {
  static constexpr bool kCompresses = true;

  template <LineEnds kEnds>
  VARNOK_WIDEST static BlockBits blockBits(const char* at) {
    using Bytes = RecordBytes<kEnds>;
    const __m512i bytes = load(at);
    BlockBits bits{equal(bytes, Bytes::kLineEnd), equal(bytes, Bytes::kTakenAlong)};
    if constexpr (!Bytes::kUnusual.empty()) {
      // In the mask registers: one test, no move to a general one.
      __mmask64 unusual = 0;
      for (const std::uint8_t byte : Bytes::kUnusual) {
        unusual = _kor_mask64(unusual, _mm512_cmpeq_epi8_mask(bytes, byteOf(byte)));
      }
      bits.unusual = _kortestz_mask64_u8(unusual, unusual) == 0;
    }
    return bits;
  }

  template <LineEnds kEnds>
  VARNOK_WIDEST static std::uint64_t specialBits(const char* at) {
    using Bytes = RecordBytes<kEnds>;
    const __m512i bytes = load(at);
    std::uint64_t bits = equal(bytes, Bytes::kLineEnd);
    for (const std::uint8_t byte : Bytes::kUnusual) bits |= equal(bytes, byte);
    return bits;
  }

  VARNOK_WIDEST static bool holdsOnlyData(const char* at) {
    return _mm512_cmple_epu8_mask(load(at),
                                  _mm512_set1_epi8(static_cast<char>(kHighestRecordByte))) == 0;
  }

  // The bytes equal to `kByte` of the 64 at `at`.
  template <std::uint8_t kByte>
  VARNOK_WIDEST static std::uint64_t equalBits(const char* at) {
    return equal(load(at), kByte);
  }
  template <std::uint8_t... kBytes>
  VARNOK_WIDEST static std::uint64_t bitsOf(const char* at) {
    const __m512i bytes = load(at);
    return (equal(bytes, kBytes) | ...);
  }

  // The bytes that make a record unusual (RecordBytes) of the 64 at `at`.
  template <LineEnds kEnds>
  VARNOK_WIDEST static std::uint64_t unusualBits(const char* at) {
    const __m512i bytes = load(at);
    __mmask64 unusual = 0;
    for (const std::uint8_t byte : RecordBytes<kEnds>::kUnusual) {
      unusual = _kor_mask64(unusual, _mm512_cmpeq_epi8_mask(bytes, byteOf(byte)));
    }
    return unusual;
  }

  // The bytes that are not ASCII of the 64 at `at`, and whether there is
  // none.
  VARNOK_WIDEST static std::uint64_t notAsciiBits(const char* at) {
    return _mm512_movepi8_mask(load(at));
  }
  VARNOK_WIDEST static bool allAscii(const char* at) {
    const __mmask64 high = _mm512_movepi8_mask(load(at));
    return _kortestz_mask64_u8(high, high) != 0;
  }

  // The first bit of a mask, or 64 where it has none; the last, or 0.
  VARNOK_WIDEST static std::ptrdiff_t firstBit(std::uint64_t bits) {
    return static_cast<std::ptrdiff_t>(_tzcnt_u64(bits));
  }
  VARNOK_WIDEST static std::ptrdiff_t lastBit(std::uint64_t bits) {
    return 63 ^ __builtin_clzll(bits | 1);
  }

  // The bits below `count` (0 to 64) of a block's mask.
  VARNOK_WIDEST static std::uint64_t bitsBelow(std::uint64_t count) {
    return _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(count));
  }

  // Writes the bytes of the 64 at `block` that `keep` has a bit for to `to`,
  // in order, and returns the end of them. All 64 bytes from `to` are
  // written over. The compress is done in a register and stored whole: the
  // compress straight to memory is slow on some processors that have it. It
  // fills the rest of the register from the block itself, not with zeros:
  // AMD's family 26 waits for the register's old value before it zeroes,
  // which made one block wait for the compress of the one before (7 cycles a
  // compress, 2 without).
  VARNOK_WIDEST static char* writeKept(char* to, const char* block, std::uint64_t keep) {
    const __m512i bytes = load(block);
    _mm512_storeu_si512(to, _mm512_mask_compress_epi8(bytes, keep, bytes));
    return to + __builtin_popcountll(keep);
  }

  // Copies 64 bytes; returns the end of them.
  VARNOK_WIDEST static char* copyBlock(char* to, const char* from) {
    _mm512_storeu_si512(to, load(from));
    return to + 64;
  }

  VARNOK_WIDEST static void copyFixed(char* to, const char* from) {
    _mm512_storeu_si512(to, load(from));
    _mm512_storeu_si512(to + 64, load(from + 64));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 128),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 128)));
  }

  // As Avx2Kernels' copyLong, 64 bytes at a time.
  VARNOK_WIDEST static void copyLong(char* to, const char* from, std::size_t count) {
    for (std::size_t at = 0; at + 64 < count; at += 64)
      _mm512_storeu_si512(to + at, load(from + at));
    _mm512_storeu_si512(to + count - 64, load(from + count - 64));
  }

 private:
  VARNOK_WIDEST static __m512i load(const char* at) { return _mm512_loadu_si512(at); }
  VARNOK_WIDEST static __m512i byteOf(std::uint8_t byte) {
    return _mm512_set1_epi8(static_cast<char>(byte));
  }
  VARNOK_WIDEST static std::uint64_t equal(__m512i bytes, std::uint8_t byte) {
    return _mm512_cmpeq_epi8_mask(bytes, byteOf(byte));
  }
};
#endif

}  // namespace varnok::batch
