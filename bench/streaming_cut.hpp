// Not our copy but the other way to build it, for the micro-benchmark to put
// beside ours: every 64 bytes go out as they come, less the holes, with no
// branch that depends on the records. Masks find the records long enough to
// be cut (a look 64 bytes ahead for their line ends) and the holes they leave;
// each block then goes out as three copies of 64 bytes, the stretches before,
// between and after at most two holes, each written over the end of the one
// before. CR LF records that are all usual (each 13 followed by a 10, no 0 or
// 26), columns built in, AVX2 with BMI; it stops where that does not hold or
// 192 bytes from the end, after the last whole record.
#pragma once

#if defined(__x86_64__)
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace streaming {

#define STREAMING_WIDE [[gnu::target("avx2,bmi,bmi2,popcnt,lzcnt")]]

struct Copied {
  std::size_t consumed = 0;
  std::size_t produced = 0;
  std::size_t records = 0;
};

STREAMING_WIDE inline std::uint64_t bitsOf(__m256i low, __m256i high, char byte) {
  const __m256i wanted = _mm256_set1_epi8(byte);
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted))) |
         static_cast<std::uint64_t>(
             static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted))))
             << 32;
}

STREAMING_WIDE inline void copy64(char* to, const char* from) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), low);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), high);
}

struct Block {
  std::uint64_t ends = 0;  // 13s
  bool usual = false;      // each 13 before a 10 (the one after `carried` too), no 0 or 26
};

STREAMING_WIDE inline Block blockAt(const char* at, std::uint64_t carried) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
  Block block;
  block.ends = bitsOf(low, high, '\r');
  const std::uint64_t feeds = bitsOf(low, high, '\n');
  const __m256i zero = _mm256_setzero_si256(), endOfData = _mm256_set1_epi8(26);
  const __m256i odd = _mm256_or_si256(
      _mm256_or_si256(_mm256_cmpeq_epi8(low, zero), _mm256_cmpeq_epi8(high, zero)),
      _mm256_or_si256(_mm256_cmpeq_epi8(low, endOfData), _mm256_cmpeq_epi8(high, endOfData)));
  block.usual = _mm256_testz_si256(odd, odd) != 0 && feeds == ((block.ends << 1) | carried);
  return block;
}

// Bit i set where one of `bits` is among the `kWidth` bits from i up (kDown)
// or down; shifts that double the reach, the last one only as far as needed.
template <int kWidth, bool kDown, int kDone = 1>
inline std::uint64_t spreadOver(std::uint64_t bits) {
  if constexpr (kDone >= kWidth) {
    return bits;
  } else {
    constexpr int kStep = std::min(kDone, kWidth - kDone);
    return spreadOver<kWidth, kDown, kDone + kStep>(bits | (kDown ? bits >> kStep : bits << kStep));
  }
}

// Columns kFirst to kLast (from 1, kLast at most 62) cut from each record that
// holds them. Gives what it took from `input`, up to the start of a record.
template <int kFirst, int kLast>
STREAMING_WIDE Copied copy(const char* input, std::size_t size, char* output) {
  static_assert(kFirst >= 1 && kFirst <= kLast && kLast <= 62);
  constexpr int kKept = kFirst - 1;
  constexpr int kWidth = kLast - kKept;
  const char* const end = input + size;
  Copied copied;
  if (size < 192) return copied;
  Block current = blockAt(input, 0);
  if (!current.usual) return copied;
  char* out = output;
  const char* block = input;
  const char* record = input;  // the start of the last record begun
  std::uint64_t endsBefore = 0, cutsBefore = 0, holes = 0, holesBefore = 0;
  std::uint64_t firstStart = 1;
  std::size_t starts = 0;
  for (; end - block >= 192; block += 64) {
    const Block next = blockAt(block + 64, current.ends >> 63);
    if (!next.usual) break;
    const std::uint64_t begun = (current.ends << 2) | (endsBefore >> 62) | firstStart;
    firstStart = 0;
    // A record is cut when no 13 comes within kLast bytes of its start: those
    // of this block, and of the next from where its first 13 reaches back.
    std::uint64_t near = spreadOver<kLast, true>(current.ends);
    const std::uint64_t ahead = _tzcnt_u64(next.ends) + 65 - kLast;
    near |= ahead < 64 ? ~std::uint64_t{0} << ahead : 0;
    const std::uint64_t cuts = begun & ~near;
    // The holes of this block's cuts, and of the last cut of the block before,
    // the only one that can reach into it.
    std::uint64_t hole = spreadOver<kWidth, false>(cuts) << kKept;
    const long lastCut = 63 - static_cast<long>(_lzcnt_u64(cutsBefore));
    const long from = std::max(lastCut + kKept - 64, 0L), to = std::max(lastCut + kLast - 64, 0L);
    hole |= _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(to)) &
            ~_bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(from));
    // The first two holes: where each begins (a) and the byte after it (b).
    const std::uint64_t past1 = hole + (hole & (~hole + 1));
    const std::uint64_t a1 = _tzcnt_u64(hole), b1 = _tzcnt_u64(past1 & ~hole);
    const std::uint64_t rest = hole & past1;
    const std::uint64_t past2 = rest + (rest & (~rest + 1));
    const std::uint64_t a2 = _tzcnt_u64(rest), b2 = _tzcnt_u64(past2 & ~rest);
    if (__builtin_expect((rest & past2) != 0, 0)) {  // a third hole: stretch by stretch
      std::uint64_t left = hole, at = 0;
      char* put = out;
      while (left != 0) {
        const std::uint64_t past = left + (left & (~left + 1));
        const std::uint64_t begins = _tzcnt_u64(left);
        std::memcpy(put, block + at, begins - at);
        put += begins - at;
        at = _tzcnt_u64(past & ~left);
        left &= past;
      }
      std::memcpy(put, block + at, 64 - at);
    } else {
      copy64(out, block);
      copy64(out + a1, block + b1);
      copy64(out + a1 + a2 - b1, block + b2);
    }
    out += 64 - static_cast<std::size_t>(__builtin_popcountll(hole));
    starts += static_cast<std::size_t>(__builtin_popcountll(begun));
    record = begun != 0 ? block + 63 - __builtin_clzll(begun) : record;
    holesBefore = holes;
    holes = hole;
    cutsBefore = cuts;
    endsBefore = current.ends;
    current = next;
  }
  if (block == input) return copied;
  // Back to the start of the last record begun: what went out of it is taken
  // back (its hole, where it has one, is all in the last two blocks or it is
  // as wide as the columns).
  const auto span = static_cast<std::size_t>(block - record);
  std::size_t holed = kWidth;
  if (span <= 128) {
    const std::size_t inLast = std::min<std::size_t>(span, 64);
    holed = static_cast<std::size_t>(__builtin_popcountll(holes >> (64 - inLast)));
    if (span > 64) {
      holed += static_cast<std::size_t>(__builtin_popcountll(holesBefore >> (128 - span)));
    }
  }
  copied.consumed = static_cast<std::size_t>(record - input);
  copied.produced = static_cast<std::size_t>(out - output) - (span - holed);
  copied.records = starts - 1;
  return copied;
}

}  // namespace streaming
#endif
