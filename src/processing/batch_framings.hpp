// How records are framed, as the batch copy's walk through the input a block
// at a time asks it: how large a block is, where records end in it, whether
// they may be taken at once from its masks, and how a record taken one by one
// ends. Three framings: 13 (and 13 10); 10 (and 13 10) for LF text; and
// fixed-length records with no line ends. Private to the batch copy
// (batch_copy.hpp), which is built for each.
//
// A block is what the walk takes at a time: 64 bytes, or for fixed-length
// records a number of whole records; a bit of its ends for each record that
// ends in it, at endAt: where its line end starts, or where the next record
// starts. The walk keeps the start of the next record (`record`, at or before
// the block: every end before the block is taken) and hands it in.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/special_bytes.hpp"
#include "processing/batch_kernels.hpp"
#include "processing/batch_runs.hpp"
#include "state/run_state.hpp"

namespace varnok::batch {

VARNOK_BATCH_INLINE int lastBit(std::uint64_t bits) {
  return 63 - __builtin_clzll(bits);
}

// Which records of a block are too short to be cut, among those that begin
// after a line end of the same block: bit i of endingWithin(lineEnds) is set
// when one of the `lineEnds` is among the `width` bits below i, so that a
// record ending at i spans at most `width` bytes from the line end before it.
// The shifts that double the reach, up to `width` (at least 1), are worked out
// once; those not needed are shifts by 0.
class ShortRecords {
 public:
  explicit ShortRecords(int width) {
    int done = 1;
    for (int& step : steps_) {
      step = std::min(done, std::max(width - done, 0));
      done += step;
    }
  }
  VARNOK_BATCH_INLINE std::uint64_t endingWithin(std::uint64_t lineEnds) const {
    std::uint64_t covered = lineEnds << 1;
    for (const int step : steps_) covered |= covered << step;
    return covered;
  }

 private:
  int steps_[6];  // 1 + 1 + 2 + 4 + 8 + 16 + 32 > 63
};

// The ends of the records in a block, and whether every one of them is usual
// and ends the usual way, so that the block may be taken at once.
struct BlockEnds {
  std::uint64_t ends = 0;
  bool usual = false;
  // By default: the 10s of the block that are data (that no 13 ending a
  // record comes right before), never in a block of usual records.
  std::uint64_t lineFeedsAsData = 0;
};

// A record taken one by one, ending at a given position.
struct RecordEnd {
  bool usual = false;  // one the splitter hands out straight from its buffer
  std::size_t length = 0;
  const char* next = nullptr;  // the start of the next record
  bool asWritten = true;       // its line end goes out as it came in
};

// Records ended by line ends: what both ways have in common. `Bytes` says what
// each byte does (RecordBytes).
template <LineEnds kEnds>
class LineEndFraming {
 public:
  using Bytes = RecordBytes<kEnds>;

  explicit LineEndFraming(ColumnRange columns)
      : longestUncutSpan_(columns.endColumn + kLineEndSize - 1), shortRecords_(longestUncutSpan_) {}

  static constexpr LineEnds kLineEnds = kEnds;
  // Bytes of the line end in the usual case: 13 10, or 10.
  static constexpr int kLineEndSize = kEnds == LineEnds::lf ? 1 : 2;
  // Lines of text, which a cut by bytes may leave without a whole character.
  static constexpr bool kHoldsText = true;

  // A block is 64 bytes; bit i of its ends is byte i.
  static constexpr bool kBitPerByte = true;
  VARNOK_BATCH_INLINE static constexpr std::ptrdiff_t blockSize() { return 64; }
  VARNOK_BATCH_INLINE static const char* endAt(const char* block, int bit) { return block + bit; }

  // What the walk carries from one block to the next: whether the byte before
  // the block is a 13 (for LF text, one of the record's).
  struct Carried {
    std::uint64_t lastByte = 0;
  };
  // That, after a run of blocks (findInRun) that ends before `block`.
  VARNOK_BATCH_INLINE static Carried carriedAfterRun(const char* block) {
    return Carried{static_cast<unsigned char>(block[-1]) == bytes::kCarriageReturn};
  }

  // Most of a long record: no record ends in 64 bytes of data alone. The byte
  // before the next block is then no line end either.
  template <class Kernels>
  VARNOK_BATCH_INLINE static bool endsNoRecord(const char* block, const char* /*record*/,
                                               Carried& carried) {
    if (!Kernels::holdsOnlyData(block)) return false;
    carried.lastByte = 0;
    return true;
  }

  // The records ending in a block taken at once that begin after a line end of
  // the same block and are long enough to be cut. Each spans at most 63 bytes
  // from the line end before it to its own: with longestUncutSpan_ at 63 or
  // more, not one of them is.
  VARNOK_BATCH_INLINE std::uint64_t longAmong(std::uint64_t ends) const {
    return longestUncutSpan_ < 63 ? ends & ~shortRecords_.endingWithin(ends) : 0;
  }

  // Where the record ending at bit `at` of a block's `ends` starts: after the
  // line end before it, or, with none before it in the block, at `record`.
  VARNOK_BATCH_INLINE const char* recordStart(const char* block, std::uint64_t ends, int at,
                                              const char* record) const {
    const std::uint64_t before = ends & ((std::uint64_t{1} << at) - 1);
    return before == 0 ? record : block + lastBit(before) + kLineEndSize;
  }

  VARNOK_BATCH_INLINE static bool mayBeTooLong(std::size_t length) {
    return length > kMaxRecordLength;
  }

  // The ends in the bytes left, fewer than 64.
  VARNOK_BATCH_INLINE std::uint64_t endsInTail(const char* block, const char* /*record*/,
                                               const char* end) const {
    return specialMask64<kEnds, false>(block, end - block);
  }

 private:
  // The most bytes from one line end to the next of a record not cut.
  const int longestUncutSpan_;
  const ShortRecords shortRecords_;
};

// 13 ends a record and takes a 10 right after it along (RecordBytes).
class CarriageReturnFraming : public LineEndFraming<LineEnds::crOrCrLf> {
  // A 13 as the first byte of the block does not follow a 10 of its record:
  // the byte before is read whatever the bits say (the block's own where
  // there is none), so that no branch depends on where the records end.
  VARNOK_BATCH_INLINE static bool firstAlone(const char* block, const char* record,
                                             std::uint64_t ends) {
    const bool inRecord = record != block;
    return ((ends & 1) == 0) | (!inRecord) | (block[inRecord ? -1 : 0] != Bytes::kTakenAlong);
  }

 public:
  using LineEndFraming::LineEndFraming;

  // The line end written: a 13 alone gets its 10.
  static constexpr std::string_view kWrittenLineEnd = "\r\n";
  // A 10 not taken along stays in its record: counted there.
  static constexpr bool kLineFeedsMayBeData = true;
  // The most bytes a record's line end adds to it: that 10.
  static constexpr std::size_t kAddedAtMost = 1;

  // Usual throughout: no 0 or 26, each 13 followed by a 10 and each 10 after a
  // 13 (a 10 of a record's own is rare).
  template <class Kernels>
  VARNOK_BATCH_INLINE static BlockEnds find(const char* block, const char* record, const char* end,
                                            Carried& carried) {
    const BlockBits bits = Kernels::template blockBits<LineEnds::crOrCrLf>(block);
    const std::uint64_t ends = bits.ends;
    const std::uint64_t lineFeedsAfterLineEnds = (ends << 1) | carried.lastByte;
    const bool usual =
        !bits.unusual && bits.takenAlong == lineFeedsAfterLineEnds &&
        ((ends >> 63) == 0 || (end - block >= 65 && block[64] == Bytes::kTakenAlong)) &&
        ((ends & 1) == 0 || record == block || block[-1] != Bytes::kTakenAlong);
    carried.lastByte = ends >> 63;
    return BlockEnds{ends, usual, bits.takenAlong & ~lineFeedsAfterLineEnds};
  }

  // A run of blocks, for the kernel that compresses (the walk's
  // takeBlocksCut): blocks of plain text (ASCII), each found usual by
  // findInRun or passed over by endsNoRecordInRun, from one where startsRun,
  // with the byte after each block input too. The 10s of bytes 1 to 64 of a
  // block are one compare more, which must be its 13s as bits 0 to 63: that
  // holds the 13 as the last byte to its 10, and tells the next block that a
  // 10 as its first byte follows a 13 and a 13 there no 10 of its record,
  // with no byte read alone; every test one mask, all tested at once.
  // Stricter than find by a 10 as byte 64 with no 13 before it, which makes
  // the next block unusual. What the walk carries from a run to the block
  // after it is read back from the run's last byte (carriedAfterRun).
  template <class Kernels>
  VARNOK_BATCH_INLINE static BlockEnds findInRun(const char* block) {
    const std::uint64_t ends = Kernels::template equalBits<Bytes::kLineEnd>(block);
    const std::uint64_t followed = Kernels::template equalBits<Bytes::kTakenAlong>(block + 1);
    const std::uint64_t wrong = (ends ^ followed) |
                                Kernels::template unusualBits<LineEnds::crOrCrLf>(block) |
                                Kernels::notAsciiBits(block);
    return BlockEnds{ends, wrong == 0};
  }
  template <class Kernels>
  VARNOK_BATCH_INLINE static bool endsNoRecordInRun(const char* block) {
    return Kernels::holdsOnlyData(block) && block[64] != Bytes::kTakenAlong;
  }
  // Whether a run may start at `block`, where its first byte is a 10 or a 13.
  VARNOK_BATCH_INLINE static bool startsRun(const char* block, const char* record,
                                            const Carried& carried) {
    return (block[0] == Bytes::kTakenAlong) == (carried.lastByte != 0) &&
           (block[0] != Bytes::kLineEnd || firstAlone(block, record, 1));
  }

  // Where to look one by one: every byte a reader stops at, the 0 and 26
  // that make a record unusual among them.
  template <class Kernels>
  VARNOK_BATCH_INLINE std::uint64_t endsOneByOne(const char* block, const BlockEnds&) const {
    return Kernels::template specialBits<LineEnds::crOrCrLf>(block);
  }

  // For --check: the bytes of a block of usual records that a cut may take
  // and should not, TAB, CR and NUL, or more. Its records hold no 13 and no 0.
  template <class Kernels>
  VARNOK_BATCH_INLINE static std::uint64_t controlBytesInData(const char* block) {
    return Kernels::template bitsOf<bytes::kTab>(block);
  }

  VARNOK_BATCH_INLINE RecordEnd recordEndingAt(const char* record, const char* lineEnd,
                                               const char* end) const {
    if (!endsUsualRecord<LineEnds::crOrCrLf>(record, lineEnd, end)) return RecordEnd{};
    const bool lineFeedFollows = static_cast<unsigned char>(lineEnd[1]) == Bytes::kTakenAlong;
    return RecordEnd{true, static_cast<std::size_t>(lineEnd - record),
                     lineEnd + (lineFeedFollows ? 2 : 1), lineFeedFollows};
  }
};

// For LF text: 10 ends a record and takes a 13 right before it along.
class LineFeedFraming : public LineEndFraming<LineEnds::lf> {
 public:
  using LineEndFraming::LineEndFraming;

  // The line end written: a 13 before the 10 goes.
  static constexpr std::string_view kWrittenLineEnd = "\n";
  static constexpr bool kLineFeedsMayBeData = false;
  static constexpr std::size_t kAddedAtMost = 0;

  // Usual throughout: no 13 before a 10, which would be dropped.
  template <class Kernels>
  VARNOK_BATCH_INLINE static BlockEnds find(const char* block, const char* /*record*/,
                                            const char* /*end*/, Carried& carried) {
    const BlockBits bits = Kernels::template blockBits<LineEnds::lf>(block);
    const bool usual = (((bits.takenAlong << 1) | carried.lastByte) & bits.ends) == 0;
    carried.lastByte = bits.takenAlong >> 63;
    return BlockEnds{bits.ends, usual};
  }

  // A run of blocks, as for CarriageReturnFraming: the 10s of bytes 1 to 64
  // one compare more, which must follow no 13 of bytes 0 to 63, that holds
  // the 10 as the next block's first byte too.
  template <class Kernels>
  VARNOK_BATCH_INLINE static BlockEnds findInRun(const char* block) {
    const std::uint64_t ends = Kernels::template equalBits<Bytes::kLineEnd>(block);
    const std::uint64_t followed = Kernels::template equalBits<Bytes::kLineEnd>(block + 1);
    const std::uint64_t wrong =
        (Kernels::template equalBits<Bytes::kTakenAlong>(block) & followed) |
        Kernels::notAsciiBits(block);
    return BlockEnds{ends, wrong == 0};
  }
  template <class Kernels>
  VARNOK_BATCH_INLINE static bool endsNoRecordInRun(const char* block) {
    return Kernels::holdsOnlyData(block);
  }
  VARNOK_BATCH_INLINE static bool startsRun(const char* block, const char* /*record*/,
                                            const Carried& carried) {
    return !(block[0] == Bytes::kLineEnd && carried.lastByte != 0);
  }

  template <class Kernels>
  VARNOK_BATCH_INLINE std::uint64_t endsOneByOne(const char*, const BlockEnds& found) const {
    return found.ends;
  }

  // For --check: TAB, NUL and a 13 that is data, not right before a 10 (one in
  // the block's last byte counts, its 10 unseen), or more.
  template <class Kernels>
  VARNOK_BATCH_INLINE static std::uint64_t controlBytesInData(const char* block) {
    const std::uint64_t carriageReturns = Kernels::template bitsOf<bytes::kCarriageReturn>(block);
    const std::uint64_t lineFeeds = Kernels::template bitsOf<bytes::kLineFeed>(block);
    return Kernels::template bitsOf<bytes::kTab, bytes::kNul>(block) |
           (carriageReturns & ~(lineFeeds >> 1));
  }

  VARNOK_BATCH_INLINE RecordEnd recordEndingAt(const char* record, const char* lineEnd,
                                               const char* end) const {
    if (!endsUsualRecord<LineEnds::lf>(record, lineEnd, end)) return RecordEnd{};
    const bool carriageReturn = carriageReturnBefore(record, lineEnd);
    return RecordEnd{true, static_cast<std::size_t>(lineEnd - record) - (carriageReturn ? 1 : 0),
                     lineEnd + 1, !carriageReturn};
  }
};

// Records of a fixed length with no line ends: a record ends where the next
// one starts, every `length` bytes, whatever the bytes are. All of them are
// usual, and either all are long enough to be cut or none. With nothing to
// look for, a block is whole records rather than 64 bytes: as many as make
// about 4 KiB, up to 64, so that the walk's work on a block is done once for
// many short records, and the records left at the end of the input for the
// walk to take one by one are a small part of what it is given. Bit i of a
// block's ends is the end of its record i.
class FixedLengthFraming {
 public:
  FixedLengthFraming(std::size_t length, ColumnRange columns)
      : length_(static_cast<std::ptrdiff_t>(length)),
        perBlock_(std::clamp(4096 / length_, std::ptrdiff_t{1}, std::ptrdiff_t{64})),
        cut_(length >= static_cast<std::size_t>(columns.endColumn)) {}

  static constexpr int kLineEndSize = 0;
  static constexpr std::string_view kWrittenLineEnd = "";
  static constexpr std::size_t kAddedAtMost = 0;
  // Every byte is data; what a 10 is does not matter here, nor whether a cut
  // by bytes splits a character: records of any bytes, not lines of text.
  static constexpr bool kLineFeedsMayBeData = false;
  static constexpr bool kHoldsText = false;
  // Bit i of a block's ends is its record i.
  static constexpr bool kBitPerByte = false;

  VARNOK_BATCH_INLINE std::ptrdiff_t blockSize() const { return perBlock_ * length_; }
  VARNOK_BATCH_INLINE const char* endAt(const char* block, int bit) const {
    return block + (bit + 1) * length_;
  }

  // Nothing goes from one block to the next.
  struct Carried {};

  // Each block begins with a record, every one before it being taken.
  template <class Kernels>
  VARNOK_BATCH_INLINE static constexpr bool endsNoRecord(const char* /*block*/,
                                                         const char* /*record*/, Carried&) {
    return false;
  }
  template <class Kernels>
  VARNOK_BATCH_INLINE BlockEnds find(const char*, const char*, const char*, Carried&) const {
    return BlockEnds{firstRecords(perBlock_), true};
  }
  template <class Kernels>
  VARNOK_BATCH_INLINE std::uint64_t endsOneByOne(const char*, const BlockEnds& found) const {
    return found.ends;
  }
  // The whole records left, fewer than a block's.
  VARNOK_BATCH_INLINE std::uint64_t endsInTail(const char* block, const char*,
                                               const char* end) const {
    return firstRecords((end - block) / length_);
  }

  VARNOK_BATCH_INLINE std::uint64_t longAmong(std::uint64_t ends) const { return cut_ ? ends : 0; }
  VARNOK_BATCH_INLINE const char* recordStart(const char* block, std::uint64_t, int bit,
                                              const char*) const {
    return block + bit * length_;
  }
  // The command line takes lengths of up to 32767 bytes only.
  VARNOK_BATCH_INLINE static constexpr bool mayBeTooLong(std::size_t) { return false; }

  VARNOK_BATCH_INLINE RecordEnd recordEndingAt(const char* record, const char* recordEnd,
                                               const char* /*end*/) const {
    return RecordEnd{true, static_cast<std::size_t>(recordEnd - record), recordEnd, true};
  }

 private:
  // The ends of the first `count` records of a block, up to 64.
  VARNOK_BATCH_INLINE static std::uint64_t firstRecords(std::ptrdiff_t count) {
    return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
  }

  const std::ptrdiff_t length_;
  const std::ptrdiff_t perBlock_;  // records
  const bool cut_;                 // every record is long enough to be cut
};

// The framing chosen once a batch: `walk` is called with it.
template <class Walk>
auto withFraming(RecordFraming framing, ColumnRange columns, const Walk& walk) {
  if (framing.recordLength != 0) {
    return walk(FixedLengthFraming(static_cast<std::size_t>(framing.recordLength), columns));
  }
  if (framing.lineEnds == LineEnds::lf) return walk(LineFeedFraming(columns));
  return walk(CarriageReturnFraming(columns));
}

}  // namespace varnok::batch
