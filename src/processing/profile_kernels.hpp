// The column kernels of --profile's walk through the input: the classes of
// many columns of a record at once, and whether each is the byte the columns'
// first record holds there, gathered into the tally's bits. Built for each set
// of instructions as the batch copy's kernels are (batch_kernels.hpp): a byte
// at a time, SSE2 sixteen at a time, AVX2 thirty-two; and with AVX-512 the
// search for the ends of records. Private to profile_batch.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "processing/batch_kernels.hpp"
#include "processing/column_profile.hpp"
#include "processing/column_units.hpp"

namespace varnok::profile {

// Each kernel's add: for i below `count`, seen[i] gets the class of bytes[i]
// and kDiffers where it is not first[i]. The wide ones take `groups` groups of
// kWidth columns whatever the count, so that records of any length take the
// same path (the groups past the count change nothing); a group is read whole
// where `readable` bytes from `bytes` allow it, past the record's end (the
// masks keep those bytes out), and from a copy otherwise. kRoomy: all the
// groups may be read whole, without a look at `readable`. kOneGroup: the
// count fits in the first group, which is all there is to take.
struct BytewiseColumns {
  static constexpr std::size_t kWidth = 1;
  template <bool kRoomy, bool kOneGroup>
  VARNOK_BATCH_INLINE static void add(std::uint8_t* seen, const std::uint8_t* first,
                                      const char* bytes, std::size_t count,
                                      std::size_t /*readable*/, std::size_t /*groups*/) {
    for (std::size_t i = 0; i < count; ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      seen[i] |= static_cast<std::uint8_t>(kByteClasses[byte] |
                                           (byte != first[i] ? column_class::kDiffers : 0));
    }
  }
  // Whether the 64 bytes at `block` are all ASCII.
  VARNOK_BATCH_INLINE static bool ascii(const char* block) { return allAscii(block, 64); }
};

// Where a group of columns from `at` lies against a record of `count`: the
// group's bytes from groupMask(count, at) are set for the columns below the
// count, clear for the others. Without a test, so that records of any
// length cost the processor no wrong guess: kMaskReach set bytes, as many
// clear, and the window moves with the count.
inline constexpr std::size_t kMaskReach = 256;
inline constexpr std::array<std::uint8_t, 2 * kMaskReach> kGroupMasks = [] {
  std::array<std::uint8_t, 2 * kMaskReach> masks{};
  for (std::size_t i = 0; i < kMaskReach; ++i) masks[i] = 0xFF;
  return masks;
}();
// `count` at most kProfileColumns, `at` the start of a group of the 256
// columns.
VARNOK_BATCH_INLINE const std::uint8_t* groupMask(std::size_t count, std::size_t at) {
  return kGroupMasks.data() + kMaskReach + at - count;
}
static_assert(kProfileColumns < kMaskReach);

#if defined(__SSE2__)
// Classes by comparisons: SSE2 has no byte shuffle.
struct Sse2Columns {
  static constexpr std::size_t kWidth = 16;
  template <bool kRoomy, bool kOneGroup>
  static void add(std::uint8_t* seen, const std::uint8_t* first, const char* bytes,
                  std::size_t count, std::size_t readable, std::size_t groups) {
    std::size_t at = 0;
    do {
      const __m128i v = kRoomy ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at))
                               : load(bytes, at, readable);
      const __m128i digit = below(_mm_sub_epi8(v, _mm_set1_epi8('0')), 10);
      const __m128i letter =
          below(_mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a')), 26);
      const __m128i blank = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
      const __m128i known = _mm_or_si128(_mm_or_si128(digit, letter), blank);
      __m128i code =
          _mm_or_si128(_mm_or_si128(_mm_and_si128(digit, _mm_set1_epi8(column_class::kDigit)),
                                    _mm_and_si128(letter, _mm_set1_epi8(column_class::kLetter))),
                       _mm_or_si128(_mm_and_si128(blank, _mm_set1_epi8(column_class::kBlank)),
                                    _mm_andnot_si128(known, _mm_set1_epi8(column_class::kOther))));
      const __m128i same =
          _mm_cmpeq_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(first + at)));
      code = _mm_or_si128(code, _mm_andnot_si128(same, _mm_set1_epi8(column_class::kDiffers)));
      const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(groupMask(count, at)));
      auto* const into = reinterpret_cast<__m128i*>(seen + at);
      _mm_store_si128(into, _mm_or_si128(_mm_load_si128(into), _mm_and_si128(code, mask)));
      at += kWidth;
    } while (!kOneGroup && at < groups * kWidth);
  }
  static bool ascii(const char* block) {
    __m128i high = _mm_setzero_si128();
    for (int part = 0; part < 4; ++part) {
      high =
          _mm_or_si128(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part)));
    }
    return _mm_movemask_epi8(high) == 0;
  }

 private:
  static __m128i load(const char* bytes, std::size_t at, std::size_t readable) {
    if (readable >= at + 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    alignas(16) char copy[16] = {};
    if (readable > at) std::memcpy(copy, bytes + at, readable - at);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(copy));
  }
  // Set where the byte, taken as unsigned, is below `limit`.
  static __m128i below(__m128i bytes, int limit) {
    const __m128i top = _mm_set1_epi8(static_cast<char>(limit - 1));
    return _mm_cmpeq_epi8(_mm_min_epu8(bytes, top), bytes);
  }
};
#endif

#if defined(VARNOK_WIDE_BATCH)
// Classes by table: the byte's two halves each pick the groups of bytes it may
// be in (digits, two halves of the letters, the blank), the groups both pick
// are the one it is in, and a third look-up names its class, other for none.
struct Avx2Columns {
  static constexpr std::size_t kWidth = 32;
  template <bool kRoomy, bool kOneGroup>
  VARNOK_WIDE static void add(std::uint8_t* seen, const std::uint8_t* first, const char* bytes,
                              std::size_t count, std::size_t readable, std::size_t groups) {
    // Groups: 1 digits (3x, x 0-9), 2 letters 4x and 6x (x 1-F), 4 letters 5x
    // and 7x (x 0-A), 8 the blank (20).
    const __m256i lowGroups = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(8 | 1 | 4, 1 | 2 | 4, 1 | 2 | 4, 1 | 2 | 4, 1 | 2 | 4, 1 | 2 | 4, 1 | 2 | 4,
                      1 | 2 | 4, 1 | 2 | 4, 1 | 2 | 4, 2 | 4, 2, 2, 2, 2, 2));
    const __m256i highGroups =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 0, 8, 1, 2, 4, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0));
    using namespace column_class;
    const __m256i classes = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(kOther, kDigit, kLetter, 0, kLetter, 0, 0, 0, kBlank, 0, 0, 0, 0, 0, 0, 0));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const std::uint8_t* const masks = groupMask(count, 0);
    // The first group whatever the groups (with none reached, it changes
    // nothing): one record of a group takes one test.
    std::size_t at = 0;
    do {
      const __m256i v = kRoomy ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at))
                               : load(bytes, at, readable);
      const __m256i groupsOf = _mm256_and_si256(
          // A byte past 127 picks none: pshufb gives 0 for an index with its
          // top bit set.
          _mm256_shuffle_epi8(lowGroups, v),
          _mm256_shuffle_epi8(highGroups, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
      const __m256i same =
          _mm256_cmpeq_epi8(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(first + at)));
      const __m256i code = _mm256_or_si256(_mm256_shuffle_epi8(classes, groupsOf),
                                           _mm256_andnot_si256(same, _mm256_set1_epi8(kDiffers)));
      const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(masks + at));
      auto* const into = reinterpret_cast<__m256i*>(seen + at);
      _mm256_store_si256(into,
                         _mm256_or_si256(_mm256_load_si256(into), _mm256_and_si256(code, mask)));
      at += kWidth;
    } while (!kOneGroup && at < groups * kWidth);
  }
  VARNOK_WIDE static bool ascii(const char* block) {
    const __m256i both =
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block)),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32)));
    return _mm256_movemask_epi8(both) == 0;
  }

 private:
  VARNOK_WIDE static __m256i load(const char* bytes, std::size_t at, std::size_t readable) {
    if (readable >= at + 32) {
      return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
    }
    alignas(32) char copy[32] = {};
    if (readable > at) std::memcpy(copy, bytes + at, readable - at);
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(copy));
  }
};
#endif

#if defined(VARNOK_WIDE_BATCH)
// The batch copy's AVX-512 kernels (batch_kernels.hpp), for the walk's
// search for the ends of records: a block of 64 bytes is one register, each
// test gives its mask at once; and VBMI2's compress of words, which writes
// the ends' places in two instructions, however many. The columns stay the
// AVX2 kernel's: 64 at a time under masks took longer here, for short
// records most.
struct Avx512Blocks : batch::Avx512Kernels {
  // The places of the `ends` of a block at `offset`, to `out`, which has
  // room for 32 more past them: how many.
  static constexpr bool kCompressesEnds = true;
  VARNOK_WIDEST static std::size_t compressEnds(std::uint16_t* out, std::uint64_t ends,
                                                std::size_t offset) {
    const __m512i base = _mm512_set1_epi16(static_cast<short>(offset));
    const __m512i low = _mm512_add_epi16(
        base, _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                               14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
    const __m512i high = _mm512_add_epi16(low, _mm512_set1_epi16(32));
    const auto lowEnds = static_cast<__mmask32>(ends);
    const auto highEnds = static_cast<__mmask32>(ends >> 32);
    const auto lowCount = static_cast<std::size_t>(__builtin_popcount(lowEnds));
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi16(lowEnds, low));
    _mm512_storeu_si512(out + lowCount, _mm512_maskz_compress_epi16(highEnds, high));
    return lowCount + static_cast<std::size_t>(__builtin_popcount(highEnds));
  }
};
#endif

}  // namespace varnok::profile
