#include "processing/record_batch.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#define VARNOK_WIDE_BATCH 1
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "files/special_bytes.hpp"

namespace varnok {

namespace {

// The bytes of 64 that matter to the batch: one bit each for the line ends
// (13, or for LF text 10) and for the other line-end byte (10, or 13), and by
// default whether there is a 0 or a 26.
struct BlockBits {
  std::uint64_t ends = 0;
  std::uint64_t others = 0;
  bool strays = false;
};

// The instructions the batch is built from, three times over: a byte at a
// time, which every machine runs; SSE2, which every x86-64 has; and AVX2 with
// the bit instructions that came with it, on the processors that have them.
// The code of the batch is the same, only built for each.
struct Bytewise {
  template <LineEnds kEnds>
  static BlockBits blockBits(const char* at) {
    using Bytes = RecordBytes<kEnds>;
    BlockBits bits;
    for (int i = 0; i < 64; ++i) {
      const auto byte = static_cast<unsigned char>(at[i]);
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (byte == Bytes::kLineEnd) bits.ends |= bit;
      if (byte == Bytes::kTakenAlong) bits.others |= bit;
      for (const std::uint8_t unusual : Bytes::kUnusual) bits.strays |= byte == unusual;
    }
    return bits;
  }

  template <LineEnds kEnds>
  static std::uint64_t specialBits(const char* at) {
    return specialMask64<kEnds, false>(at, 64);
  }

  // Whether the 64 bytes at `at` hold no byte below 27, and so nothing that
  // ends a record or makes one unusual.
  static bool noControlBytes(const char* at) {
    for (int i = 0; i < 64; ++i) {
      if (static_cast<unsigned char>(at[i]) <= kHighestRecordByte) return false;
    }
    return true;
  }

  // Copies 160 bytes.
  static void copyFixed(char* to, const char* from) { std::memcpy(to, from, 160); }
  // Copies `count` bytes, more than 160.
  static void copyLong(char* to, const char* from, std::size_t count) {
    std::memcpy(to, from, count);
  }
};

#if defined(__SSE2__)
struct Sse2 {
  template <LineEnds kEnds>
  static BlockBits blockBits(const char* at) {
    using Bytes = RecordBytes<kEnds>;
    BlockBits bits;
    __m128i unusual = _mm_setzero_si128();
    for (int part = 0; part < 4; ++part) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
      const int shift = 16 * part;
      bits.ends |= maskOf(equal(bytes, Bytes::kLineEnd)) << shift;
      bits.others |= maskOf(equal(bytes, Bytes::kTakenAlong)) << shift;
      for (const std::uint8_t byte : Bytes::kUnusual) {
        unusual = _mm_or_si128(unusual, equal(bytes, byte));
      }
    }
    bits.strays = _mm_movemask_epi8(unusual) != 0;
    return bits;
  }

  template <LineEnds kEnds>
  static std::uint64_t specialBits(const char* at) {
    return specialMask64<kEnds, true>(at, 64);
  }

  static bool noControlBytes(const char* at) {
    const __m128i limit = _mm_set1_epi8(static_cast<char>(kHighestRecordByte));
    __m128i low = _mm_setzero_si128();
    for (int part = 0; part < 4; ++part) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
      low = _mm_or_si128(low, _mm_cmpeq_epi8(_mm_min_epu8(bytes, limit), bytes));
    }
    return _mm_movemask_epi8(low) == 0;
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
struct Wide {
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
      bits.strays = _mm256_testz_si256(unusual, unusual) == 0;
    }
    return bits;
  }

  template <LineEnds kEnds>
  VARNOK_WIDE static std::uint64_t specialBits(const char* at) {
    return specialMask64<kEnds, true>(at, 64);
  }

  VARNOK_WIDE static bool noControlBytes(const char* at) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    const __m256i limit = _mm256_set1_epi8(static_cast<char>(kHighestRecordByte));
    const __m256i below = _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(low, limit), low),
                                          _mm256_cmpeq_epi8(_mm256_min_epu8(high, limit), high));
    return _mm256_testz_si256(below, below) != 0;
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

// For each line end of a block, whether another one comes at most `width`
// bytes before it: bit i set when one of the bits given is among the `width`
// bits below i. The shifts that double the reach, up to `width`, are worked
// out once; those not needed are shifts by 0.
class Followers {
 public:
  explicit Followers(int width) {
    int done = 1;
    for (int& step : steps_) {
      step = std::min(done, std::max(width - done, 0));
      done += step;
    }
  }
  std::uint64_t within(std::uint64_t bits) const {
    std::uint64_t covered = bits << 1;
    for (const int step : steps_) covered |= covered << step;
    return covered;
  }

 private:
  int steps_[6];  // 1 + 1 + 2 + 4 + 8 + 16 + 32 > 63
};

inline int lastBit(std::uint64_t bits) {
  return 63 - __builtin_clzll(bits);
}

// Copies [from, end) to `to`. A run of up to 160 bytes (a usual record and a
// half) goes as 160 bytes, where both sides have that much room: a copy of one
// size costs less than memcpy's choice among sizes, which records of varied
// lengths keep getting wrong. What lies beyond the run is written over later or
// never counted.
inline constexpr std::ptrdiff_t kFixedCopy = 160;

// The copy of `count` bytes where both sides have room for the fixed copy.
template <class Isa>
void copyWithRoom(char* to, const char* from, std::size_t count) {
  if (count <= kFixedCopy) {
    Isa::copyFixed(to, from);
  } else {
    Isa::copyLong(to, from, count);
  }
}

template <class Isa>
class RunCopier {
 public:
  RunCopier(const char* inputEnd, char* outputEnd) : inputEnd_(inputEnd), outputEnd_(outputEnd) {}
  char* copy(char* to, const char* from, const char* end) const {
    const auto count = static_cast<std::size_t>(end - from);
    if (count > kFixed || (inputEnd_ - from >= kFixed && outputEnd_ - to >= kFixed)) {
      copyWithRoom<Isa>(to, from, count);
    } else if (count != 0) {
      std::memcpy(to, from, count);
    }
    return to + count;
  }

 private:
  static constexpr std::ptrdiff_t kFixed = kFixedCopy;
  const char* inputEnd_;
  char* outputEnd_;
};

// The output is the input with holes: the removed columns of each cut record
// and the holes at the line ends.
template <LineEnds kEnds, class Isa>
class BatchCopy {
 public:
  using Bytes = RecordBytes<kEnds>;
  static constexpr bool kLineFeedText = kEnds == LineEnds::lf;
  // Bytes of the line end in the usual case: 13 10, or 10.
  static constexpr int kLineEndSize = kLineFeedText ? 1 : 2;

  BatchCopy(std::string_view input, char* output, std::size_t room, ColumnRange columns,
            bool stopBeforeCut)
      : begin_(input.data()),
        end_(input.data() + input.size()),
        endColumn_(static_cast<std::size_t>(columns.endColumn)),
        keptInFront_(static_cast<std::size_t>(columns.beginColumn) - 1),
        stopBeforeCut_(stopBeforeCut),
        output_(output),
        out_(output),
        left_(room),
        run_(begin_),
        record_(begin_),
        copier_(end_, output + room),
        closest_(static_cast<int>(endColumn_) + kLineEndSize - 1),
        followers_(closest_) {}

  CopiedRecords copy() {
    if (!kLineFeedText && end_ - begin_ < 2) return finish();
    const char* block = begin_;
    // The byte before the block is a 13 (for LF text, one of the record).
    std::uint64_t carried = 0;
    for (; end_ - block >= 64; block += 64) {
      // Most of a long record: no record ends here, nothing to do.
      if (Isa::noControlBytes(block)) {
        carried = 0;
        continue;
      }
      const BlockBits bits = Isa::template blockBits<kEnds>(block);
      const bool plain = isPlain(block, bits, carried);
      carried = (kLineFeedText ? bits.others : bits.ends) >> 63;
      if (plain && (bits.ends == 0 || takePlainBlock(block, bits.ends))) continue;
      if (!takeRecords(block,
                       kLineFeedText ? bits.ends : Isa::template specialBits<kEnds>(block))) {
        return finish();
      }
    }
    takeRecords(block, specialMask64<kEnds, false>(block, end_ - block));
    return finish();
  }

 private:
  // Whether nothing in the 64 bytes at `block` needs a look record by record:
  // no 0 or 26, each 13 followed by a 10 and each 10 after a 13 (a 10 of a
  // record's own is rare); for LF text, no 13 before a 10, which would be
  // dropped.
  bool isPlain(const char* block, const BlockBits& bits, std::uint64_t carried) const {
    const std::uint64_t ends = bits.ends;
    if constexpr (kLineFeedText) {
      return (((bits.others << 1) | carried) & ends) == 0;
    } else {
      return !bits.strays && bits.others == ((ends << 1) | carried) &&
             ((ends >> 63) == 0 || (end_ - block >= 65 && block[64] == Bytes::kTakenAlong)) &&
             ((ends & 1) == 0 || record_ == block || block[-1] != Bytes::kTakenAlong);
    }
  }

  // Takes the records that end in a plain block (one at least) unless one of
  // them might not fit, is too long or, with stopBeforeCut_, would be cut.
  bool takePlainBlock(const char* block, std::uint64_t ends) {
    const int last = lastBit(ends);
    const char* const next = block + last + kLineEndSize;
    // Room for the fixed copies on both sides, and so for every record: cut
    // records only make the output shorter.
    const bool ample = end_ - block >= 64 + kFixedCopy &&
                       static_cast<std::size_t>(block + 64 - run_) + kFixedCopy <= left_;
    if (!ample && static_cast<std::size_t>(next - run_) + (kLineFeedText ? 0 : 1) > left_) {
      return false;
    }
    const auto firstLength = static_cast<std::size_t>(block + __builtin_ctzll(ends) - record_);
    if (firstLength > kMaxRecordLength) return false;
    const std::uint64_t others = ends & ~(std::uint64_t{1} << last);
    const char* const lastStart = others == 0 ? record_ : block + lastBit(others) + kLineEndSize;
    const auto count = static_cast<std::size_t>(__builtin_popcountll(ends));
    if (count <= 2 && ample && !stopBeforeCut_) {
      // Few records, most of them cut, as with records longer than a block.
      cutWithoutGuessing(block, ends);
    } else {
      // The records long enough to be cut: the first from where it started,
      // the others from the line end before them. Often none, and the records
      // then cost nothing one by one.
      const std::uint64_t first = ends & (~ends + 1);
      std::uint64_t cuts = firstLength >= endColumn_ ? first : 0;
      if (closest_ < 63) cuts |= ends & ~first & ~followers_.within(ends);
      if (cuts != 0) {
        if (stopBeforeCut_) return false;
        cutRecords(block, ends, cuts, ample);
      }
    }
    lastRecord_ = std::string_view(lastStart, static_cast<std::size_t>(block + last - lastStart));
    records_ += count;
    record_ = next;
    return true;
  }

  // The records that end in `block` (one at least), where the fixed copy has
  // room on both sides: the same instructions for a record cut or not, so that
  // records of varied lengths cost the processor no wrong guesses.
  void cutWithoutGuessing(const char* block, std::uint64_t ends) {
    do {
      const char* const lineEnd = block + __builtin_ctzll(ends);
      const bool cut = static_cast<std::size_t>(lineEnd - record_) >= endColumn_;
      const auto count = static_cast<std::size_t>(record_ + keptInFront_ - run_);
      if (count <= kFixedCopy || cut) copyWithRoom<Isa>(out_, run_, count);
      const std::size_t taken = cut ? count : 0;
      out_ += taken;
      left_ -= taken;
      run_ = cut ? record_ + endColumn_ : run_;
      record_ = lineEnd + kLineEndSize;
      ends &= ends - 1;
    } while (ends != 0);
  }

  // The holes of the records of `cuts` among the `ends` of a plain block. With
  // `ample` room on both sides for the fixed copy, a run goes without a test.
  void cutRecords(const char* block, std::uint64_t ends, std::uint64_t cuts, bool ample) {
    for (; cuts != 0; cuts &= cuts - 1) {
      const int at = __builtin_ctzll(cuts);
      const std::uint64_t before = ends & ((std::uint64_t{1} << at) - 1);
      const char* const start = before == 0 ? record_ : block + lastBit(before) + kLineEndSize;
      const char* const kept = start + keptInFront_;
      const auto count = static_cast<std::size_t>(kept - run_);
      if (!ample) {
        copyRun(kept);
      } else {
        copyWithRoom<Isa>(out_, run_, count);
        out_ += count;
        left_ -= count;
      }
      run_ = start + endColumn_;
    }
  }

  // The records that end at the special bytes of `specials` in `block`, one
  // by one; false when one of them is not for the batch.
  bool takeRecords(const char* block, std::uint64_t specials) {
    for (; specials != 0; specials &= specials - 1) {
      if (!takeRecord(block + __builtin_ctzll(specials))) return false;
    }
    return true;
  }

  // The record from record_ to `lineEnd`, the next special byte; false when
  // it is not for the batch.
  bool takeRecord(const char* lineEnd) {
    if (!endsUsualRecord<kEnds>(record_, lineEnd, end_)) return false;
    // The holes at the line end: by default a 10 put in after a 13 that has
    // none; for LF text a 13 before the 10 taken out.
    const bool addLineFeed =
        !kLineFeedText && static_cast<unsigned char>(lineEnd[1]) != Bytes::kTakenAlong;
    const bool dropCarriageReturn = kLineFeedText && carriageReturnBefore(record_, lineEnd);
    const auto length = static_cast<std::size_t>(lineEnd - record_) - (dropCarriageReturn ? 1 : 0);
    const char* const next = lineEnd + 1 + (kLineFeedText || addLineFeed ? 0 : 1);
    // At most the whole run up to `next` and, by default, one 10 more.
    if (static_cast<std::size_t>(next - run_) + (kLineFeedText ? 0 : 1) > left_) return false;
    if (length >= endColumn_) {
      if (stopBeforeCut_) return false;
      copyRun(record_ + keptInFront_);
      run_ = record_ + endColumn_;
    }
    if (addLineFeed) {
      copyRun(lineEnd + 1);
      *out_++ = static_cast<char>(bytes::kLineFeed);
      --left_;
      run_ = next;
    } else if (dropCarriageReturn) {
      copyRun(lineEnd - 1);
      run_ = lineEnd;
    }
    lastRecord_ = std::string_view(record_, length);
    ++records_;
    record_ = next;
    return true;
  }

  // The bytes from run_ up to `to` go out unchanged; copied only when a hole
  // comes, so records that are not cut cost a scan and no copy of their own.
  void copyRun(const char* to) {
    char* const was = out_;
    out_ = copier_.copy(out_, run_, to);
    left_ -= static_cast<std::size_t>(out_ - was);
  }

  CopiedRecords finish() {
    copyRun(record_);
    CopiedRecords copied;
    copied.records = records_;
    copied.lastRecord = lastRecord_;
    copied.consumed = static_cast<std::size_t>(record_ - begin_);
    copied.produced = static_cast<std::size_t>(out_ - output_);
    return copied;
  }

  const char* const begin_;
  const char* const end_;
  const std::size_t endColumn_;
  const std::size_t keptInFront_;
  const bool stopBeforeCut_;
  char* const output_;
  char* out_;
  std::size_t left_;
  const char* run_;     // the first byte not copied yet
  const char* record_;  // the start of the next record
  std::size_t records_ = 0;
  std::string_view lastRecord_;
  const RunCopier<Isa> copier_;
  // The most bytes from one line end to the next of a record not cut.
  const int closest_;
  const Followers followers_;
};

// Each way of ending records gets its code to itself, not inlined: the
// default's is what it is without LF text. Flattened, so that the wide
// instructions reach every part of the loop.
template <LineEnds kEnds, class Isa>
[[gnu::noinline, gnu::flatten]] CopiedRecords copyRecords(std::string_view input, char* output,
                                                          std::size_t room, ColumnRange columns,
                                                          bool stopBeforeCut) {
  return BatchCopy<kEnds, Isa>(input, output, room, columns, stopBeforeCut).copy();
}

#if defined(VARNOK_WIDE_BATCH)
template <LineEnds kEnds>
VARNOK_WIDE [[gnu::noinline, gnu::flatten]] CopiedRecords copyRecordsWide(std::string_view input,
                                                                          char* output,
                                                                          std::size_t room,
                                                                          ColumnRange columns,
                                                                          bool stopBeforeCut) {
  return BatchCopy<kEnds, Wide>(input, output, room, columns, stopBeforeCut).copy();
}
#endif

template <class Isa>
CopiedRecords copyRecordsWith(std::string_view input, char* output, std::size_t room,
                              ColumnRange columns, bool stopBeforeCut, LineEnds ends) {
  return ends == LineEnds::lf
             ? copyRecords<LineEnds::lf, Isa>(input, output, room, columns, stopBeforeCut)
             : copyRecords<LineEnds::crOrCrLf, Isa>(input, output, room, columns, stopBeforeCut);
}

Instructions bestInstructions() {
#if defined(VARNOK_WIDE_BATCH)
  __builtin_cpu_init();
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

bool canRun(Instructions instructions) {
  switch (instructions) {
    case Instructions::avx2:
      return best() == Instructions::avx2;
    case Instructions::sse2:
      return best() != Instructions::bytewise;
    default:
      return true;
  }
}

CopiedRecords copyUsualRecords(std::string_view input, char* output, std::size_t room,
                               ColumnRange columns, bool stopBeforeCut, LineEnds ends,
                               Instructions instructions) {
  // Chosen once a batch, not tested per record.
  if (instructions == Instructions::best || !canRun(instructions)) instructions = best();
  switch (instructions) {
#if defined(VARNOK_WIDE_BATCH)
    case Instructions::avx2:
      return ends == LineEnds::lf
                 ? copyRecordsWide<LineEnds::lf>(input, output, room, columns, stopBeforeCut)
                 : copyRecordsWide<LineEnds::crOrCrLf>(input, output, room, columns, stopBeforeCut);
#endif
#if defined(__SSE2__)
    case Instructions::sse2:
      return copyRecordsWith<Sse2>(input, output, room, columns, stopBeforeCut, ends);
#endif
    default:
      return copyRecordsWith<Bytewise>(input, output, room, columns, stopBeforeCut, ends);
  }
}

}  // namespace varnok
