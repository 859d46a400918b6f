// The batch copy's walk through the input, 64 bytes at a time: which records
// it takes, which it cuts and where it stops. Private to record_batch.cpp,
// which builds it once for each set of instruction kernels.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/special_bytes.hpp"
#include "processing/batch_kernels.hpp"
#include "processing/batch_runs.hpp"
#include "processing/column_units.hpp"
#include "processing/record_batch.hpp"

namespace varnok::batch {

// Which records of a block are too short to be cut, among those that begin
// after a line end of the same block: bit i of endingWithin(lineEnds) is set
// when one of the `lineEnds` is among the `width` bits below i, so that a
// record ending at i spans at most `width` bytes from the line end before it.
// The shifts that double the reach, up to `width`, are worked out once; those
// not needed are shifts by 0.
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

VARNOK_BATCH_INLINE int lastBit(std::uint64_t bits) {
  return 63 - __builtin_clzll(bits);
}

// The output is the input with holes: the removed columns of each cut record
// and the holes at the line ends. Where the columns count as bytes (the
// unit's quick test), the records that end in a block are cut at the byte
// offsets of the columns, from its masks; elsewhere one by one, by the unit's
// stripColumns.
template <LineEnds kEnds, class Unit, class Kernels>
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
        columns_(columns),
        endColumn_(static_cast<std::size_t>(columns.endColumn)),
        keptInFront_(static_cast<std::size_t>(columns.beginColumn) - 1),
        stopBeforeCut_(stopBeforeCut),
        output_(output),
        out_(output),
        left_(room),
        run_(begin_),
        record_(begin_),
        copier_(end_, output + room),
        longestUncutSpan_(static_cast<int>(endColumn_) + kLineEndSize - 1),
        shortRecords_(longestUncutSpan_) {}

  VARNOK_BATCH_INLINE CopiedBatch copy() {
    if (!kLineFeedText && end_ - begin_ < 2) return finish();
    const char* block = begin_;
    // The byte before the block is a 13 (for LF text, one of the record).
    std::uint64_t carried = 0;
    for (; end_ - block >= 64; block += 64) {
      if constexpr (!Unit::kEveryBlockCountsAsBytes) {
        if (!Unit::countsAsBytes(block)) notAsBytesBefore_ = block + 64;
      }
      // Most of a long record: no record ends here, nothing to do.
      if (Kernels::holdsOnlyData(block)) {
        carried = 0;
        continue;
      }
      const BlockBits bits = Kernels::template blockBits<kEnds>(block);
      const bool usual = endsOnlyUsualRecords(block, bits, carried);
      carried = (kLineFeedText ? bits.takenAlong : bits.ends) >> 63;
      if (usual && countsAsBytes() && (bits.ends == 0 || takeBlockAtOnce(block, bits.ends))) {
        continue;
      }
      if (!takeRecords(block,
                       kLineFeedText ? bits.ends : Kernels::template specialBits<kEnds>(block))) {
        return finish();
      }
    }
    takeRecords(block, specialMask64<kEnds, false>(block, end_ - block));
    return finish();
  }

 private:
  // Whether the records that end in this block count their columns as bytes:
  // the first of them, which may have begun blocks before, begins after the
  // last block that failed the unit's quick test, and the others begin in
  // this one, which passed it.
  VARNOK_BATCH_INLINE bool countsAsBytes() const {
    if constexpr (Unit::kEveryBlockCountsAsBytes) {
      return true;
    } else {
      return record_ >= notAsBytesBefore_;
    }
  }

  // Whether the records that end in the 64 bytes at `block` may be taken from
  // its masks alone, with no look record by record: no 0 or 26, each 13
  // followed by a 10 and each 10 after a 13 (a 10 of a record's own is rare);
  // for LF text, no 13 before a 10, which would be dropped.
  VARNOK_BATCH_INLINE bool endsOnlyUsualRecords(const char* block, const BlockBits& bits,
                                                std::uint64_t carried) const {
    const std::uint64_t ends = bits.ends;
    if constexpr (kLineFeedText) {
      return (((bits.takenAlong << 1) | carried) & ends) == 0;
    } else {
      return !bits.unusual && bits.takenAlong == ((ends << 1) | carried) &&
             ((ends >> 63) == 0 || (end_ - block >= 65 && block[64] == Bytes::kTakenAlong)) &&
             ((ends & 1) == 0 || record_ == block || block[-1] != Bytes::kTakenAlong);
    }
  }

  // Takes the records that end in a block of usual records (one at least) at
  // once, from its masks, unless one of them might not fit, is too long or,
  // with stopBeforeCut_, would be cut.
  VARNOK_BATCH_INLINE bool takeBlockAtOnce(const char* block, std::uint64_t ends) {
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
    const std::uint64_t beforeLast = ends & ~(std::uint64_t{1} << last);
    const char* const lastStart =
        beforeLast == 0 ? record_ : block + lastBit(beforeLast) + kLineEndSize;
    const auto count = static_cast<std::size_t>(__builtin_popcountll(ends));
    if (count <= 2 && ample && !stopBeforeCut_) {
      // Few records, most of them cut, as with records longer than a block.
      takeFewRecords(block, ends);
    } else {
      // The records long enough to be cut: the first from where it started,
      // the others from the line end before them. Often none, and the records
      // then cost nothing one by one.
      const std::uint64_t first = ends & (~ends + 1);
      std::uint64_t cuts = firstLength >= endColumn_ ? first : 0;
      // The others begin after a line end of this block and end in it, so
      // each spans at most 63 bytes from the line end before it to its own:
      // with longestUncutSpan_ at 63 or more, not one of them is long enough
      // to be cut.
      if (longestUncutSpan_ < 63) cuts |= ends & ~first & ~shortRecords_.endingWithin(ends);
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

  // The few records that end in `block` (one at least, as where records are
  // longer than a block), where the fixed copy has room on both sides: the
  // same instructions for a record cut or not, so that records of varied
  // lengths cost the processor no wrong guesses.
  VARNOK_BATCH_INLINE void takeFewRecords(const char* block, std::uint64_t ends) {
    do {
      const char* const lineEnd = block + __builtin_ctzll(ends);
      const bool cut = static_cast<std::size_t>(lineEnd - record_) >= endColumn_;
      const auto count = static_cast<std::size_t>(record_ + keptInFront_ - run_);
      if (count <= kFixedCopy || cut) copyWithRoom<Kernels>(out_, run_, count);
      const std::size_t taken = cut ? count : 0;
      out_ += taken;
      left_ -= taken;
      run_ = cut ? record_ + endColumn_ : run_;
      record_ = lineEnd + kLineEndSize;
      ends &= ends - 1;
    } while (ends != 0);
  }

  // The holes of the records of `cuts` among the `ends` of a block of usual
  // records. With
  // `ample` room on both sides for the fixed copy, a run goes without a test.
  VARNOK_BATCH_INLINE void cutRecords(const char* block, std::uint64_t ends, std::uint64_t cuts,
                                      bool ample) {
    for (; cuts != 0; cuts &= cuts - 1) {
      const int at = __builtin_ctzll(cuts);
      const std::uint64_t before = ends & ((std::uint64_t{1} << at) - 1);
      const char* const start = before == 0 ? record_ : block + lastBit(before) + kLineEndSize;
      const char* const kept = start + keptInFront_;
      const auto count = static_cast<std::size_t>(kept - run_);
      if (!ample) {
        copyRun(kept);
      } else {
        copyWithRoom<Kernels>(out_, run_, count);
        out_ += count;
        left_ -= count;
      }
      run_ = start + endColumn_;
    }
  }

  // The records that end at the special bytes of `specials` in `block`, one
  // by one; false when one of them is not for the batch.
  VARNOK_BATCH_INLINE bool takeRecords(const char* block, std::uint64_t specials) {
    for (; specials != 0; specials &= specials - 1) {
      if (!takeRecord(block + __builtin_ctzll(specials))) return false;
    }
    return true;
  }

  // The record from record_ to `lineEnd`, the next special byte; false when
  // it is not for the batch.
  VARNOK_BATCH_INLINE bool takeRecord(const char* lineEnd) {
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
    const StrippedRecord pieces = stripColumns<Unit>(std::string_view(record_, length), columns_);
    if (pieces.cut) {
      if (stopBeforeCut_) return false;
      copyRun(pieces.left.data() + pieces.left.size());
      run_ = pieces.right.data();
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
    ++recordsOneByOne_;
    record_ = next;
    return true;
  }

  // The bytes from run_ up to `to` go out unchanged; copied only when a hole
  // comes, so records that are not cut cost a scan and no copy of their own.
  VARNOK_BATCH_INLINE void copyRun(const char* to) {
    char* const was = out_;
    out_ = copier_.copy(out_, run_, to);
    left_ -= static_cast<std::size_t>(out_ - was);
  }

  VARNOK_BATCH_INLINE CopiedBatch finish() {
    copyRun(record_);
    CopiedBatch copied;
    copied.records = records_;
    copied.recordsAtOnce = records_ - recordsOneByOne_;
    copied.lastRecord = lastRecord_;
    copied.consumed = static_cast<std::size_t>(record_ - begin_);
    copied.produced = static_cast<std::size_t>(out_ - output_);
    return copied;
  }

  const char* const begin_;
  const char* const end_;
  const ColumnRange columns_;
  // Where the columns count as bytes: the offsets of the range in a record.
  const std::size_t endColumn_;
  const std::size_t keptInFront_;
  const bool stopBeforeCut_;
  char* const output_;
  char* out_;
  std::size_t left_;
  const char* run_;     // the first byte not copied yet
  const char* record_;  // the start of the next record
  std::size_t records_ = 0;
  std::size_t recordsOneByOne_ = 0;  // of records_; counted off the path of a block at once
  std::string_view lastRecord_;
  const RunCopier<Kernels> copier_;
  // The most bytes from one line end to the next of a record not cut.
  const int longestUncutSpan_;
  const ShortRecords shortRecords_;
  // The end of the last block whose columns do not count as bytes.
  const char* notAsBytesBefore_ = begin_;
};

}  // namespace varnok::batch
