// --profile's walk through the input's buffer, many records at a time: where
// records end, 64 bytes at a time by the batch copy's masks (batch_kernels),
// and each record's columns added by the column kernels (profile_kernels),
// built for each framing, each column unit and each set of instructions. It
// takes what the splitter would give straight from its buffer, and stops
// before anything else, which the reader then gives one record at a time.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "base/utf8.hpp"
#include "processing/batch_framings.hpp"
#include "processing/batch_kernels.hpp"
#include "processing/column_profile.hpp"
#include "processing/profile_kernels.hpp"

namespace varnok {

namespace {

using batch::BlockBits;
using batch::BytewiseKernels;
#if defined(__SSE2__)
using batch::Sse2Kernels;
using profile::Sse2Columns;
#endif
#if defined(VARNOK_WIDE_BATCH)
using batch::Avx2Kernels;
using profile::Avx2Columns;
using profile::Avx512Blocks;
using profile::Avx512Columns;
#endif
using profile::BytewiseColumns;

// What the groups of a record's columns may read from its start.
constexpr std::ptrdiff_t kRoom = 256;
static_assert(kRoom >= 256 && kProfileColumns <= 256);

// The runs of ASCII that a record with bytes past 127 is laid out by
// (layOutCharacters): SSE2's sixteen bytes where every processor the build
// is for has them.
#if defined(__SSE2__)
using Runs = Sse2Columns;
#else
using Runs = BytewiseColumns;
#endif
// Room for the columns, the last run and every group.
constexpr std::size_t kLaidOut = 256 + Runs::kRun;

// With --utf8, a record with bytes past 127 goes by characters: its first
// columns laid out in `laid`, a byte each, for the kernels to take as a
// record of ASCII. A run of ASCII goes there as it is, kRun bytes at a
// time; any other character as a byte past 127 (its class: other) that is
// the first record's byte at its column where the characters are the same,
// and is not where they are not. The first record to reach a column, past
// `reached`, sets what the others are held to there. Gives the record's
// characters.
inline std::size_t layOutCharacters(ColumnTally& tally, std::size_t reached, const char* record,
                                    std::size_t size, std::size_t readable, std::uint8_t* laid) {
  constexpr std::size_t kRun = Runs::kRun;
  const auto* const bytes = reinterpret_cast<const unsigned char*>(record);
  std::size_t column = 0;
  for (std::size_t at = 0; at < size;) {
    // Near the input's end, from a copy.
    const char* run = record + at;
    char copied[kRun];
    if (readable - at < kRun) {
      std::memset(copied, 0, kRun);
      std::memcpy(copied, run, readable - at);
      run = copied;
    }
    const std::size_t ascii = std::min(Runs::asciiRun(run), size - at);
    if (column < kProfileColumns) std::memcpy(laid + column, run, kRun);
    at += ascii;
    column += ascii;
    if (ascii == kRun || at == size) continue;
    const std::size_t length = characterLength(bytes + at, size - at);
    if (column < kProfileColumns) {
      const std::uint32_t character = packedCharacter(bytes + at, length);
      if (column >= reached) {
        tally.first[column] = length == 1 ? bytes[at] : 0xFF;
        tally.firstCharacters[column] = character;
      }
      const std::uint8_t held = tally.first[column];
      laid[column] = character == tally.firstCharacters[column]
                         ? held
                         : static_cast<std::uint8_t>((held ^ 1) | 0x80);
    }
    at += length;
    ++column;
  }
  // The ASCII columns the record is the first to reach.
  for (std::size_t at = reached; at < std::min(column, kProfileColumns); ++at) {
    if (laid[at] < 0x80) {
      tally.first[at] = laid[at];
      tally.firstCharacters[at] = laid[at];
    }
  }
  return column;
}

// Such a record laid out, into the copy `copy` of the seen bits, its length
// counted. Out of the walks' line, as they take few such records: they stay
// small (the sanitized build's start-up with them), and this, built for no
// set of instructions, calls the kernel's `add`.
template <class Columns>
[[gnu::noinline]] void takeCharacters(ColumnTally& tally, std::size_t reached, const char* record,
                                      std::size_t size, std::size_t readable, std::size_t copy) {
  alignas(32) std::uint8_t laid[kLaidOut];
  const std::size_t characters = layOutCharacters(tally, reached, record, size, readable, laid);
  ++tally.lengths[characters];
  const std::size_t columns = std::min(characters, kProfileColumns);
  tally.reached = std::max(reached, columns);
  Columns::template add<true, false>(tally.seen[copy].data(), tally.first.data(),
                                     reinterpret_cast<const char*>(laid), columns, kLaidOut,
                                     (tally.reached + Columns::kWidth - 1) / Columns::kWidth);
}

// The kernel's registers that gather records of one group (Gathered), or
// nothing for a kernel that puts each record's bits in memory.
template <class Columns>
struct GatheredOf {
  struct None {};
  using type = None;
};
template <class Columns>
requires requires {
  typename Columns::Gathered;
}
struct GatheredOf<Columns> {
  using type = typename Columns::Gathered;
};

// The state a walk keeps in its own variables, not in the tally: the kernels
// write the tally's bytes, which the compiler must take to reach anything in
// memory.
template <class Columns, bool kCharacters>
class Taker {
 public:
  Taker(ColumnTally& tally, const char* end)
      : tally_(tally), lengths_(tally.lengths.data()), end_(end) {
    reach(tally.reached);
  }

  // Whether every record so far fits one group of columns: the records
  // that fit may take it alone (kOneGroup), and the others go round.
  bool oneGroup() const { return groups_ <= 1; }
  // The bits the records that took one group gathered, into the tally.
  void putGathered() {
    if constexpr (kGathers) Columns::put(gathered_, tally_.seen[0].data());
  }

  // A record of `length` bytes at `record`, with --utf8 ASCII throughout
  // when `ascii` (its columns then are bytes), into the copy `copy` of the
  // seen bits (ColumnTally::seen); its length counted unless the walk counts
  // it. kRoomy: the input goes on for kRoom bytes from the record's start.
  template <bool kCountsLength = true, bool kRoomy = false, bool kOneGroup = false>
  VARNOK_BATCH_INLINE void take(const char* record, std::size_t length, bool ascii,
                                std::size_t copy) {
    if constexpr (kCharacters) {
      if (!ascii) [[unlikely]] {
        takeCharacters<Columns>(tally_, reached_, record, length,
                                static_cast<std::size_t>(end_ - record), copy);
        if (tally_.reached != reached_) reach(tally_.reached);
        return;
      }
    }
    if constexpr (kCountsLength) ++lengths_[length];
    if constexpr (kOneGroup && kRoomy && kGathers) {
      // One group's columns are fewer than kProfileColumns: no cap to take.
      if (length > oneGroupReach_) [[unlikely]] {
        takeLonger(record, std::min(length, kProfileColumns), copy);
        return;
      }
      Columns::gather(gathered_, tally_.first.data(), record, length);
      return;
    }
    const std::size_t columns = std::min(length, kProfileColumns);
    if (columns > (kOneGroup ? oneGroupReach_ : reached_)) [[unlikely]] {
      takeLonger(record, columns, copy);
      return;
    }
    Columns::template add<kRoomy, kOneGroup>(tally_.seen[copy].data(), tally_.first.data(), record,
                                             columns, static_cast<std::size_t>(end_ - record),
                                             groups_);
  }

 private:
  // Every record takes as many groups of columns as the longest so far.
  void reach(std::size_t columns) {
    reached_ = columns;
    groups_ = (columns + Columns::kWidth - 1) / Columns::kWidth;
    oneGroupReach_ = std::min(columns, Columns::kWidth);
  }
  // A record longer than all before, or than one group.
  void takeLonger(const char* record, std::size_t columns, std::size_t copy) {
    if (columns > reached_) {
      reachColumns(tally_, record, columns);
      reach(columns);
    }
    Columns::template add<false, false>(tally_.seen[copy].data(), tally_.first.data(), record,
                                        columns, static_cast<std::size_t>(end_ - record), groups_);
  }

  ColumnTally& tally_;
  std::uint64_t* const lengths_;
  std::size_t reached_ = 0;
  std::size_t groups_ = 0;
  std::size_t oneGroupReach_ = 0;  // the most columns a record takes in one group
  const char* const end_;
  static constexpr bool kGathers = requires { typename Columns::Gathered; };
  typename GatheredOf<Columns>::type gathered_{};
};

// The masks of the 64 bytes at `block`, or of the fewer left before `end`
// (from a copy, the bytes past the end taken as data).
template <class Blocks, LineEnds kEnds>
VARNOK_BATCH_INLINE BlockBits blockAt(const char* block, const char* end) {
  if (end - block >= 64) return Blocks::template blockBits<kEnds>(block);
  char copy[64];
  const auto size = static_cast<std::size_t>(end - block);
  std::memcpy(copy, block, size);
  std::memset(copy + size, 'x', 64 - size);
  return Blocks::template blockBits<kEnds>(copy);
}
// A walk looks at up to this many blocks for the ends of records, then takes
// the records: the loop over the records then runs as long, and its end
// costs the processor one wrong guess for all of them.
constexpr std::size_t kSegmentBlocks = 64;

// Where the records of a segment end, from its start: bit i of a block's
// `ends` at `offset`. As many go out as the blocks before mostly held,
// whatever their number here, so that the usual block costs no guess at how
// many.
class SegmentEnds {
 public:
  std::uint16_t at[kSegmentBlocks * 64 + 64];  // and room for the writes past the last
  std::size_t count = 0;

  // A segment of `blocks` blocks held `records` ends: as many the next.
  void expect(std::size_t records, std::size_t blocks) {
    unrolled_ = records > 2 * blocks ? 8 : 2 * records > blocks ? 4 : 2;
  }

  template <class Blocks>
  VARNOK_BATCH_INLINE void add(std::uint64_t ends, std::size_t offset) {
    if constexpr (requires { Blocks::kCompressesEnds; }) {
      count += Blocks::compressEnds(at + count, ends, offset);
      return;
    }
    const auto n = static_cast<std::size_t>(__builtin_popcountll(ends));
    std::uint16_t* const out = at + count;
    switch (unrolled_) {
      case 8:
        for (std::size_t i = 0; i < 8; ++i) put(out[i], ends, offset);
        break;
      case 4:
        for (std::size_t i = 0; i < 4; ++i) put(out[i], ends, offset);
        break;
      default:
        for (std::size_t i = 0; i < 2; ++i) put(out[i], ends, offset);
        break;
    }
    for (std::size_t i = unrolled_; i < n; ++i) put(out[i], ends, offset);
    count += n;
  }

 private:
  // The next end, and past it. Kept from the compiler, which would otherwise
  // test for the last end and branch to writes of its own.
  VARNOK_BATCH_INLINE static void put(std::uint16_t& out, std::uint64_t& ends, std::size_t offset) {
    asm("" : "+r"(ends));
    out = static_cast<std::uint16_t>(offset + static_cast<std::size_t>(std::countr_zero(ends)));
    ends &= ends - 1;
  }

  std::size_t unrolled_ = 8;
};

// With --utf8, where the bytes past 127 of a segment are: each block's bits,
// and how many the blocks before it hold, so that whether a record holds
// any takes two looks, whatever its length.
class SegmentHighBytes {
 public:
  void clear() { blocks_ = 0; }
  void add(std::uint64_t bits) {
    bits_[blocks_] = bits;
    before_[blocks_ + 1] = before_[blocks_] + static_cast<std::uint32_t>(std::popcount(bits));
    ++blocks_;
  }
  // Whether the `size` bytes from `from`, bytes from the segment's start,
  // all are ASCII: inside the blocks added.
  bool ascii(std::size_t from, std::size_t size) const {
    return countTo(from + size) == countTo(from);
  }

 private:
  // Those before byte `at`.
  std::uint32_t countTo(std::size_t at) const {
    const std::size_t block = at / 64;
    return before_[block] + static_cast<std::uint32_t>(std::popcount(
                                bits_[block] & ((std::uint64_t{1} << (at % 64)) - 1)));
  }

  std::uint64_t bits_[kSegmentBlocks + 1]{};
  std::uint32_t before_[kSegmentBlocks + 2]{};
  std::size_t blocks_ = 0;
};

// Records mostly longer than this many bytes: a block with no record's end
// is the usual one, worth a look of its own that passes it.
constexpr std::ptrdiff_t kLongRecords = 192;

// Records ended by line ends. By default 13 ends a record and takes a 10
// right after it along; usual: no 0, 26 or 10 in it (a 10 of a record is most
// likely a line end of LF text: the reader counts them), ended by a 13 that is
// not the input's last byte (a 10 may follow in the next stretch), at most
// 32767 bytes. For LF text 10 ends a record and takes a 13 right before it
// along, every other byte being data; usual: ended by a 10, at most 32767
// bytes without the 13.
template <LineEnds kEnds, class Blocks, class Columns, bool kCharacters>
std::size_t walkLineEnds(ColumnTally& tally, std::string_view input) {
  constexpr bool kCarriageReturns = kEnds == LineEnds::crOrCrLf;
  const char* const begin = input.data();
  const char* const end = begin + input.size();
  Taker<Columns, kCharacters> taker(tally, end);
  const char* record = begin;
  const char* block = begin;
  // At or before the start of the record whose end comes next.
  const char* from = begin;
  std::uint64_t takenAlongAtBlock = 0;  // the byte before the block is a 13
  std::uint64_t twoByteEnds = 0;        // 13 10
  std::uint64_t records = 0;
  const char* asciiFrom = begin;  // no byte past 127 from here to the blocks' end
  bool longRecords = false;
  SegmentEnds ends;
  SegmentHighBytes highBytes;
  bool stopped = false;

  // The ends of the records in the block, those before the first that stops
  // the walk; `bits` its masks, `last`: the input's last byte is the
  // block's last.
  const auto scan = [&](const char* at, const BlockBits& bits, const auto& special, bool last) {
    std::uint64_t found = bits.ends;
    if constexpr (kCarriageReturns) {
      // A 10 right after a 13 goes with it; any other is data.
      std::uint64_t stops = bits.takenAlong & ~((found << 1) | takenAlongAtBlock);
      if (bits.unusual) stops |= special() & ~found;
      if (last) stops |= found & (std::uint64_t{1} << (end - 1 - at));
      takenAlongAtBlock = found >> 63;
      if (stops != 0) [[unlikely]] {
        found &= (stops & (~stops + 1)) - 1;
        stopped = true;
      }
      // The 10s the records ending here take along, the one after the last
      // byte too (a whole block has a byte after it; at the input's end a 13
      // is no record's end).
      twoByteEnds +=
          static_cast<std::uint64_t>(__builtin_popcountll(bits.takenAlong & (found << 1)));
      if (!last) twoByteEnds += (found >> 63) & (at[64] == '\n' ? 1 : 0);
    } else {
      twoByteEnds += static_cast<std::uint64_t>(
          __builtin_popcountll(found & ((bits.takenAlong << 1) | takenAlongAtBlock)));
      takenAlongAtBlock = bits.takenAlong >> 63;
    }
    ends.template add<Blocks>(found, static_cast<std::size_t>(at - block));
  };

  while (!stopped && block != end) {
    ends.count = 0;
    highBytes.clear();
    const std::uint64_t twoByteEndsBefore = twoByteEnds;
    // Whole blocks with a byte after them, and at the input's end the
    // bytes left, from a copy.
    const std::ptrdiff_t whole =
        std::min<std::ptrdiff_t>(kSegmentBlocks * 64, (end - block - 1) & ~std::ptrdiff_t{63});
    const char* at = block;
    for (const char* const wholeEnd = block + whole; at != wholeEnd && !stopped; at += 64) {
      if constexpr (kCharacters) {
        const std::uint64_t high = Columns::highBits(at);
        highBytes.add(high);
        if (high != 0) asciiFrom = at + 64;
      }
      // Most of a long record: no record ends here, nothing to do.
      if (longRecords && Blocks::holdsOnlyData(at)) {
        takenAlongAtBlock = 0;
        continue;
      }
      scan(
          at, Blocks::template blockBits<kEnds>(at),
          [&] { return Blocks::template specialBits<kEnds>(at); }, false);
    }
    if (whole == 0) {
      if constexpr (kCharacters) {
        char copy[64] = {};
        std::memcpy(copy, at, static_cast<std::size_t>(end - at));
        const std::uint64_t high = Columns::highBits(copy);
        highBytes.add(high);
        if (high != 0) asciiFrom = end;
      }
      scan(
          at, blockAt<Blocks, kEnds>(at, end),
          [&] { return specialMask64<kEnds, false>(at, end - at); }, true);
      at = end;
    }
    // Only the first record ending in a segment may have begun long before:
    // too long, or for LF text maybe just long enough with its 13, it is the
    // reader's.
    if (ends.count != 0 && block + ends.at[0] - from > std::ptrdiff_t{kMaxRecordLength}) {
      ends.count = 0;
      twoByteEnds = twoByteEndsBefore;
      stopped = true;
    }
    // With --utf8, whether the record holds only ASCII: none past 127 from
    // it to the blocks' end, or none in it; the first of a segment may have
    // begun before it.
    const auto ascii = [&](std::size_t length) {
      if constexpr (kCharacters) {
        if (record >= asciiFrom) return true;
        if (record < block) return allAscii(record, length);
        return highBytes.ascii(static_cast<std::size_t>(record - block), length);
      }
      return true;
    };
    const auto take = [&](const char* lineEnd, auto roomy, auto oneGroup, std::size_t copy) {
      constexpr bool kRoomy = decltype(roomy)::value;
      constexpr bool kOneGroup = decltype(oneGroup)::value;
      if constexpr (kCarriageReturns) {
        const auto length = static_cast<std::size_t>(lineEnd - record);
        taker.template take<true, kRoomy, kOneGroup>(record, length, ascii(length), copy);
        record = lineEnd + 1 + (lineEnd[1] == '\n' ? 1 : 0);
      } else {
        const std::size_t carriageReturn = carriageReturnBefore(record, lineEnd) ? 1 : 0;
        const auto length = static_cast<std::size_t>(lineEnd - record) - carriageReturn;
        taker.template take<true, kRoomy, kOneGroup>(record, length, ascii(length), copy);
        record = lineEnd + 1;
      }
    };
    // Two records at a time, one for each copy of the seen bits. The groups
    // of the records of a segment that ends far enough from the input's end
    // are read without a look at where it ends; where the records so far fit
    // in one group, those that fit take it alone.
    const auto takeAll = [&](auto roomy, auto oneGroup) {
      const std::uint16_t* next = ends.at;
      const std::uint16_t* const last = ends.at + ends.count;
      for (; last - next >= 2; next += 2) {
        take(block + next[0], roomy, oneGroup, 0);
        take(block + next[1], roomy, oneGroup, 1);
      }
      if (next != last) take(block + *next, roomy, oneGroup, 0);
    };
    if (end - at < kRoom) {
      takeAll(std::false_type{}, std::false_type{});
    } else if (taker.oneGroup()) {
      takeAll(std::true_type{}, std::true_type{});
      taker.putGathered();
    } else {
      takeAll(std::true_type{}, std::false_type{});
    }
    if (ends.count != 0) from = block + ends.at[ends.count - 1] + 1;
    records += ends.count;
    const auto blocks = static_cast<std::size_t>(at - block + 63) / 64;
    longRecords =
        static_cast<std::size_t>(at - block) >= static_cast<std::size_t>(kLongRecords) * ends.count;
    ends.expect(ends.count, blocks);
    block = at;
  }
  if constexpr (kCarriageReturns) {
    tally.lineEnds.carriageReturnLineFeed += twoByteEnds;
    tally.lineEnds.carriageReturn += records - twoByteEnds;
  } else {
    tally.lineEnds.carriageReturnLineFeed += twoByteEnds;
    tally.lineEnds.lineFeed += records - twoByteEnds;
  }
  return static_cast<std::size_t>(record - begin);
}

// The bytes of fixed-length records a stack takes: well within the first
// cache, which each group of their columns reads again.
constexpr std::size_t kStackBytes = 8192;

// Records of `length` bytes, every byte data: each whole one.
template <class Blocks, class Columns, bool kCharacters>
std::size_t walkFixedLength(ColumnTally& tally, std::string_view input, std::size_t length) {
  const char* const begin = input.data();
  const char* const end = begin + input.size();
  Taker<Columns, kCharacters> taker(tally, end);
  const char* record = begin;
  std::uint64_t records = 0;
  // By bytes, the records after the one that sets the bytes the others are
  // held to go in stacks, where the kernel stacks them: each group of columns
  // gathered over a stack at once, from a stretch of input that stays in the
  // processor's first cache.
  if constexpr (!kCharacters && requires { &Columns::addStacked; }) {
    const std::size_t columns = std::min(length, kProfileColumns);
    if (tally.reached < columns && static_cast<std::size_t>(end - record) >= length) {
      taker.template take<false>(record, length, true, 0);
      record += length;
      ++records;
    }
    const std::size_t stack = std::max<std::size_t>(1, kStackBytes / length);
    // A stack's records are whole, and the last reads kRoom bytes from its
    // start.
    const std::size_t reach = (stack - 1) * length + std::max(length, std::size_t{kRoom});
    while (static_cast<std::size_t>(end - record) >= reach) {
      Columns::addStacked(tally.seen[0].data(), tally.first.data(), record, length, stack, columns);
      record += stack * length;
      records += stack;
    }
  }
  // By bytes, every record is as long: counted once for all. Two records at
  // a time, one for each copy of the seen bits; those far enough from the
  // input's end read their groups without a look at where it ends.
  const auto ascii = [&](const char* at) { return !kCharacters || allAscii(at, length); };
  const auto takeWhile = [&](std::size_t left, auto roomy) {
    for (; static_cast<std::size_t>(end - record) >= left + length; record += 2 * length) {
      taker.template take<kCharacters, decltype(roomy)::value>(record, length, ascii(record), 0);
      taker.template take<kCharacters, decltype(roomy)::value>(record + length, length,
                                                               ascii(record + length), 1);
      records += 2;
    }
  };
  takeWhile(std::max(length, static_cast<std::size_t>(kRoom)), std::true_type{});
  takeWhile(length, std::false_type{});
  if (static_cast<std::size_t>(end - record) >= length) {
    taker.template take<kCharacters>(record, length, ascii(record), 0);
    record += length;
    ++records;
  }
  if constexpr (!kCharacters) tally.lengths[length] += records;
  return static_cast<std::size_t>(record - begin);
}

// Each framing and unit gets its walk to itself, flattened, so that the wide
// instructions reach all of it. GCC would gather the ends' writes into one
// of many steps (SLP): a plain write each is quicker.
#if defined(__clang__)
#define VARNOK_PROFILE_WALK [[gnu::noinline, gnu::flatten]]
#else
#define VARNOK_PROFILE_WALK [[gnu::optimize("no-tree-slp-vectorize"), gnu::noinline, gnu::flatten]]
#endif
template <class Blocks, class Columns, bool kCharacters>
VARNOK_PROFILE_WALK std::size_t walk(ColumnTally& tally, std::string_view input,
                                     RecordFraming framing) {
  if (framing.recordLength != 0) {
    return walkFixedLength<Blocks, Columns, kCharacters>(
        tally, input, static_cast<std::size_t>(framing.recordLength));
  }
  if (framing.lineEnds == LineEnds::lf) {
    return walkLineEnds<LineEnds::lf, Blocks, Columns, kCharacters>(tally, input);
  }
  return walkLineEnds<LineEnds::crOrCrLf, Blocks, Columns, kCharacters>(tally, input);
}

#if defined(VARNOK_WIDE_BATCH)
template <bool kCharacters>
VARNOK_WIDE VARNOK_PROFILE_WALK std::size_t walkAvx2(ColumnTally& tally, std::string_view input,
                                                     RecordFraming framing) {
  if (framing.recordLength != 0) {
    return walkFixedLength<Avx2Kernels, Avx2Columns, kCharacters>(
        tally, input, static_cast<std::size_t>(framing.recordLength));
  }
  if (framing.lineEnds == LineEnds::lf) {
    return walkLineEnds<LineEnds::lf, Avx2Kernels, Avx2Columns, kCharacters>(tally, input);
  }
  return walkLineEnds<LineEnds::crOrCrLf, Avx2Kernels, Avx2Columns, kCharacters>(tally, input);
}

template <bool kCharacters>
VARNOK_WIDEST VARNOK_PROFILE_WALK std::size_t walkAvx512(ColumnTally& tally, std::string_view input,
                                                         RecordFraming framing) {
  if (framing.recordLength != 0) {
    return walkFixedLength<Avx512Blocks, Avx512Columns, kCharacters>(
        tally, input, static_cast<std::size_t>(framing.recordLength));
  }
  if (framing.lineEnds == LineEnds::lf) {
    return walkLineEnds<LineEnds::lf, Avx512Blocks, Avx512Columns, kCharacters>(tally, input);
  }
  return walkLineEnds<LineEnds::crOrCrLf, Avx512Blocks, Avx512Columns, kCharacters>(tally, input);
}
#endif

template <bool kCharacters>
std::size_t walkWith(ProfileInstructions instructions, ColumnTally& tally, std::string_view input,
                     RecordFraming framing) {
  switch (instructions) {
#if defined(VARNOK_WIDE_BATCH)
    case ProfileInstructions::avx512:
      return walkAvx512<kCharacters>(tally, input, framing);
    case ProfileInstructions::avx2:
      return walkAvx2<kCharacters>(tally, input, framing);
#endif
#if defined(__SSE2__)
    case ProfileInstructions::sse2:
      return walk<Sse2Kernels, Sse2Columns, kCharacters>(tally, input, framing);
#endif
    default:
      return walk<BytewiseKernels, BytewiseColumns, kCharacters>(tally, input, framing);
  }
}

// The batch copy's choice: the same kernels are built for the same
// instructions (VARNOK_WIDEST), and the processor is asked once.
ProfileInstructions bestProfileInstructions() {
  return canRun(Instructions::avx512) ? ProfileInstructions::avx512
         : canRun(Instructions::avx2) ? ProfileInstructions::avx2
         : canRun(Instructions::sse2) ? ProfileInstructions::sse2
                                      : ProfileInstructions::bytewise;
}

ProfileInstructions bestProfile() {
  static const ProfileInstructions chosen = bestProfileInstructions();
  return chosen;
}

}  // namespace

bool canRun(ProfileInstructions instructions) {
  switch (instructions) {
    case ProfileInstructions::avx512:
      return bestProfile() == ProfileInstructions::avx512;
    case ProfileInstructions::avx2:
      return canRun(Instructions::avx2);
    case ProfileInstructions::sse2:
      return canRun(Instructions::sse2);
    default:
      return true;
  }
}

std::size_t ColumnProfile::addUsualRecords(std::string_view input,
                                           ProfileInstructions instructions) {
  if (instructions == ProfileInstructions::best || !canRun(instructions)) {
    instructions = bestProfile();
  }
  if (rules_.columnUnit == ColumnUnit::character) {
    return walkWith<true>(instructions, tally_, input, rules_.framing);
  }
  return walkWith<false>(instructions, tally_, input, rules_.framing);
}

}  // namespace varnok
