// The column kernels of --profile's walk through the input: the classes of
// many columns of a record at once, and whether each is the byte the columns'
// first record holds there, gathered into the tally's bits. Built for each set
// of instructions as the batch copy's kernels are (batch_kernels.hpp): a byte
// at a time, SSE2 sixteen at a time, AVX2 thirty-two; and with AVX-512 the
// search for the ends of records, and stacks of fixed-length records 64
// columns at a time. Private to profile_batch.cpp.
#pragma once

#include <array>
#include <bit>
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
// count fits in the first group, which is all there is to take. With
// --utf8 they also say where bytes past 127 are: highBits for a block of 64,
// and the narrow ones asciiRun for the kRun bytes from a place in a record.
// AVX2 and AVX-512 also stack fixed-length records (addStacked) and gather
// records of one group in registers (Gathered).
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
  // Bit i: byte i of the 64 at `block` is past 127.
  VARNOK_BATCH_INLINE static std::uint64_t highBits(const char* block) {
    std::uint64_t bits = 0;
    for (std::size_t word = 0; word < 8; ++word) {
      // Each byte's top bit to its lowest, and the eight gathered in the top
      // byte of the product.
      bits |=
          ((((wordAt(block + 8 * word) >> 7) & 0x0101010101010101u) * 0x0102040810204080u) >> 56)
          << (8 * word);
    }
    return bits;
  }
  // How many of the kRun bytes at `bytes` come before the first past 127:
  // kRun where none is.
  static constexpr std::size_t kRun = 8;
  VARNOK_BATCH_INLINE static std::size_t asciiRun(const char* bytes) {
    return static_cast<std::size_t>(std::countr_zero(wordAt(bytes) & 0x8080808080808080u)) / 8;
  }

 private:
  // Eight bytes, the first the lowest, whatever the processor's order.
  VARNOK_BATCH_INLINE static std::uint64_t wordAt(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
  }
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
  static std::uint64_t highBits(const char* block) {
    std::uint64_t bits = 0;
    for (int quarter = 0; quarter < 4; ++quarter) {
      const auto high = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * quarter))));
      bits |= std::uint64_t{high} << (16 * quarter);
    }
    return bits;
  }
  static constexpr std::size_t kRun = 16;
  static std::size_t asciiRun(const char* bytes) {
    const auto high = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes))));
    return static_cast<std::size_t>(std::countr_zero(high | 0x10000u));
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
// The AVX2 kernel's tables, each twice over for both halves of a register.
// Groups: 1 digits (3x, x 0-9), 2 letters 4x and 6x (x 1-F), 4 letters 5x
// and 7x (x 0-A), 8 the blank (20). In memory, not made by instructions: GCC
// then keeps them in registers through a loop of records.
struct alignas(32) ClassTables {
  std::uint8_t lowGroups[32];   // by a byte's low half
  std::uint8_t highGroups[32];  // by its high half
  std::uint8_t classes[32];     // by the group both pick
  std::uint8_t lowHalf[32];     // 0x0F
};
inline constexpr ClassTables kClassTables = [] {
  using namespace column_class;
  constexpr std::uint8_t low[16] = {
      8 | 1 | 4, 1 | 2 | 4, 1 | 2 | 4, 1 | 2 | 4, 1 | 2 | 4, 1 | 2 | 4, 1 | 2 | 4, 1 | 2 | 4,
      1 | 2 | 4, 1 | 2 | 4, 2 | 4,     2,         2,         2,         2,         2};
  constexpr std::uint8_t high[16] = {0, 0, 8, 1, 2, 4, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0};
  constexpr std::uint8_t classes[16] = {kOther, kDigit, kLetter, 0, kLetter, 0, 0, 0,
                                        kBlank, 0,      0,       0, 0,       0, 0, 0};
  ClassTables tables{};
  for (std::size_t i = 0; i < 32; ++i) {
    tables.lowGroups[i] = low[i % 16];
    tables.highGroups[i] = high[i % 16];
    tables.classes[i] = classes[i % 16];
    tables.lowHalf[i] = 0x0F;
  }
  return tables;
}();

// Classes by table: the byte's two halves each pick the groups of bytes it may
// be in (digits, two halves of the letters, the blank), the groups both pick
// are the one it is in, and a third look-up names its class, other for none.
struct Avx2Columns {
  static constexpr std::size_t kWidth = 32;
  template <bool kRoomy, bool kOneGroup>
  VARNOK_WIDE static void add(std::uint8_t* seen, const std::uint8_t* first, const char* bytes,
                              std::size_t count, std::size_t readable, std::size_t groups) {
    using column_class::kDiffers;
    const std::uint8_t* const masks = groupMask(count, 0);
    // The first group whatever the groups (with none reached, it changes
    // nothing): one record of a group takes one test.
    std::size_t at = 0;
    do {
      const __m256i v = kRoomy ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at))
                               : load(bytes, at, readable);
      const __m256i same =
          _mm256_cmpeq_epi8(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(first + at)));
      const __m256i code =
          _mm256_or_si256(classesOf(v), _mm256_andnot_si256(same, _mm256_set1_epi8(kDiffers)));
      const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(masks + at));
      auto* const into = reinterpret_cast<__m256i*>(seen + at);
      _mm256_store_si256(into,
                         _mm256_or_si256(_mm256_load_si256(into), _mm256_and_si256(code, mask)));
      at += kWidth;
    } while (!kOneGroup && at < groups * kWidth);
  }
  // Many records of `stride` bytes from `records`, `count` of them, all held
  // to `first` over the same `columns` (1 to kProfileColumns): each group of
  // columns gathers its bits in registers over all the records, and goes to
  // `seen` once. Each record's groups are read whole.
  VARNOK_WIDE static void addStacked(std::uint8_t* seen, const std::uint8_t* first,
                                     const char* records, std::size_t stride, std::size_t count,
                                     std::size_t columns) {
    const std::uint8_t* const masks = groupMask(columns, 0);
    for (std::size_t at = 0; at < columns; at += kWidth) {
      const __m256i held = _mm256_load_si256(reinterpret_cast<const __m256i*>(first + at));
      __m256i classes = _mm256_setzero_si256();
      // Any bit where a record's byte is not the first's.
      __m256i apart = _mm256_setzero_si256();
      const char* record = records + at;
      for (std::size_t left = count; left != 0; --left, record += stride) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(record));
        classes = _mm256_or_si256(classes, classesOf(v));
        apart = _mm256_or_si256(apart, _mm256_xor_si256(v, held));
      }
      const __m256i same = _mm256_cmpeq_epi8(apart, _mm256_setzero_si256());
      const __m256i code = _mm256_or_si256(
          classes, _mm256_andnot_si256(same, _mm256_set1_epi8(column_class::kDiffers)));
      const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(masks + at));
      auto* const into = reinterpret_cast<__m256i*>(seen + at);
      _mm256_store_si256(into,
                         _mm256_or_si256(_mm256_load_si256(into), _mm256_and_si256(code, mask)));
    }
  }

  // Records of one group each, as `add` takes them with kRoomy and
  // kOneGroup, gathered in registers over many (gather) and put in `seen`
  // once (put): no record waits for the bits of one before it in memory.
  struct Gathered {
    __m256i classes{};
    __m256i apart{};  // any bit where a record's byte is not the first's
  };
  VARNOK_WIDE static void gather(Gathered& gathered, const std::uint8_t* first, const char* bytes,
                                 std::size_t count) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    const __m256i held = _mm256_load_si256(reinterpret_cast<const __m256i*>(first));
    const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(groupMask(count, 0)));
    gathered.classes = _mm256_or_si256(gathered.classes, _mm256_and_si256(classesOf(v), mask));
    gathered.apart =
        _mm256_or_si256(gathered.apart, _mm256_and_si256(_mm256_xor_si256(v, held), mask));
  }
  VARNOK_WIDE static void put(Gathered& gathered, std::uint8_t* seen) {
    const __m256i same = _mm256_cmpeq_epi8(gathered.apart, _mm256_setzero_si256());
    const __m256i code = _mm256_or_si256(
        gathered.classes, _mm256_andnot_si256(same, _mm256_set1_epi8(column_class::kDiffers)));
    auto* const into = reinterpret_cast<__m256i*>(seen);
    _mm256_store_si256(into, _mm256_or_si256(_mm256_load_si256(into), code));
    gathered = Gathered{};
  }

  VARNOK_WIDE static std::uint64_t highBits(const char* block) {
    const auto low = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block))));
    const auto high = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32))));
    return (std::uint64_t{high} << 32) | low;
  }

 private:
  // The class of each byte, by the tables above.
  VARNOK_WIDE static __m256i classesOf(__m256i v) {
    const __m256i groupsOf = _mm256_and_si256(
        // A byte past 127 picks none: pshufb gives 0 for an index with its
        // top bit set.
        _mm256_shuffle_epi8(table(kClassTables.lowGroups), v),
        _mm256_shuffle_epi8(
            table(kClassTables.highGroups),
            _mm256_and_si256(_mm256_srli_epi16(v, 4), table(kClassTables.lowHalf))));
    return _mm256_shuffle_epi8(table(kClassTables.classes), groupsOf);
  }

  VARNOK_WIDE static __m256i table(const std::uint8_t* bytes) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
  }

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
// With AVX-512 and VBMI's look-up in 128 bytes, the columns of a record
// stay the AVX2 kernel's (64 at a time under masks took longer here, for
// short records most), but a stack of records takes 64 at a time: each
// byte's class by one look-up in a table of the 128 ASCII bytes.
struct Avx512Columns : Avx2Columns {
  VARNOK_WIDEST static std::uint64_t highBits(const char* block) {
    return _mm512_movepi8_mask(_mm512_loadu_si512(block));
  }

  VARNOK_WIDEST static void addStacked(std::uint8_t* seen, const std::uint8_t* first,
                                       const char* records, std::size_t stride, std::size_t count,
                                       std::size_t columns) {
    const __m512i lowClasses = _mm512_loadu_si512(kByteClasses.data());
    const __m512i highClasses = _mm512_loadu_si512(kByteClasses.data() + 64);
    const std::uint8_t* const masks = groupMask(columns, 0);
    for (std::size_t at = 0; at < columns; at += 64) {
      const __m512i held = _mm512_load_si512(first + at);
      __m512i classes = _mm512_setzero_si512();
      __m512i apart = _mm512_setzero_si512();
      __m512i bytes = _mm512_setzero_si512();  // any past 127: other
      const char* record = records + at;
      for (std::size_t left = count; left != 0; --left, record += stride) {
        const __m512i v = _mm512_loadu_si512(record);
        // The table takes 7 bits of each byte: a byte past 127 is kept out.
        classes = _mm512_or_si512(
            classes,
            _mm512_maskz_permutex2var_epi8(~_mm512_movepi8_mask(v), lowClasses, v, highClasses));
        apart = _mm512_or_si512(apart, _mm512_xor_si512(v, held));
        bytes = _mm512_or_si512(bytes, v);
      }
      const __m512i code = _mm512_or_si512(
          _mm512_or_si512(classes, _mm512_maskz_mov_epi8(_mm512_movepi8_mask(bytes),
                                                         _mm512_set1_epi8(column_class::kOther))),
          _mm512_maskz_mov_epi8(_mm512_test_epi8_mask(apart, apart),
                                _mm512_set1_epi8(column_class::kDiffers)));
      const __m512i mask = _mm512_loadu_si512(masks + at);
      _mm512_store_si512(
          seen + at, _mm512_or_si512(_mm512_load_si512(seen + at), _mm512_and_si512(code, mask)));
    }
  }
};

// The batch copy's AVX-512 kernels (batch_kernels.hpp), for the walk's
// search for the ends of records: a block of 64 bytes is one register, each
// test gives its mask at once; and VBMI2's compress of words, which writes
// the ends' places in two instructions, however many.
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
