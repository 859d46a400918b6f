// The batch copy's walk through the input, a block at a time (64 bytes, or
// whole fixed-length records): which records it takes, which it cuts and where
// it stops. Written once for the copy's two choices, the records' framing
// (batch_framings.hpp) and the column unit (column_units.hpp); private to
// record_batch.cpp, which builds it for each of them and each set of
// instruction kernels. Built once more for --check (batch_check.cpp), which
// writes nothing and counts what the cuts would do (cut_check.hpp).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "files/special_bytes.hpp"
#include "processing/batch_framings.hpp"
#include "processing/batch_holes.hpp"
#include "processing/batch_kernels.hpp"
#include "processing/batch_runs.hpp"
#include "processing/column_units.hpp"
#include "processing/cut_check.hpp"
#include "processing/record_batch.hpp"

namespace varnok::batch {

// What --check counts besides the copy's counts; nothing for the copy, which
// keeps no more state than it always had.
template <bool kChecks>
struct CheckCounts {};
template <>
struct CheckCounts<true> {
  CheckedBatch counted;
  // The last byte seen so far that a cut should not take, in a block whose
  // records were taken at once: a cut that ends after it starts, and only
  // such a cut, looks at its bytes. Nothing seen yet: null.
  const char* lastControlByte = nullptr;
};

// The output is the input with holes: the removed columns of each cut record
// and the holes at the line ends. Where the columns count as bytes (the
// unit's quick test), the records that end in a block of usual records are
// taken at once and cut at the byte offsets of the columns, from its masks;
// elsewhere one by one, by the unit's stripColumns.
//
// With kChecks (--check) it writes nothing, is given no output and takes every
// usual record; it counts the records cut and the first kept whole, and the
// cuts that take a TAB, a CR or a NUL.
template <class Framing, class Unit, class Kernels, bool kChecks = false>
class BatchCopy {
 public:
  // Bytes of the line end in the usual case: 13 10, 10, or none.
  static constexpr int kLineEndSize = Framing::kLineEndSize;
  // Cut by bytes, lines of text are watched for a character split in two.
  static constexpr bool kWatchesSplits = Unit::kCutsMaySplitCharacters && Framing::kHoldsText;
  // Runs of plain text are taken 64 bytes at a time from their masks alone
  // (batch_holes.hpp): by the copy, each block in one compress; by the
  // check, each block's records counted.
  static constexpr bool kTakesRuns = Kernels::kCompresses && Framing::kBitPerByte;
  static constexpr bool kCompresses = kTakesRuns && !kChecks;
  static constexpr bool kCountsRuns = kTakesRuns && kChecks;

  BatchCopy(std::string_view input, char* output, std::size_t room, ColumnRange columns,
            bool stopBeforeCut, const Framing& framing)
      : framing_(framing),
        begin_(input.data()),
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
        compress_(columns, begin_) {}

  VARNOK_BATCH_INLINE auto copy() {
    const char* block = begin_;
    typename Framing::Carried carried;
    const std::ptrdiff_t size = framing_.blockSize();
    for (; end_ - block >= size; block += size) {
      if constexpr (kTakesRuns) {
        block = takeBlocksCut(block, carried);
        if (end_ - block < size) break;
      }
      if constexpr (!Unit::kEveryBlockCountsAsBytes) {
        if (!blockCountsAsBytes(block, size)) oneByOneBefore_ = block + size;
      }
      // Most of a long record: no record ends here, nothing to do.
      if (framing_.template endsNoRecord<Kernels>(block, record_, carried)) continue;
      // A block of data alone holds no control byte: only those that are not.
      if constexpr (kChecks && Framing::kHoldsText) {
        const std::uint64_t control = framing_.template controlBytesInData<Kernels>(block);
        if (control != 0) check_.lastControlByte = block + lastBit(control);
      }
      const BlockEnds found = framing_.template find<Kernels>(block, record_, end_, carried);
      const bool takenAtOnce =
          found.usual && mayTakeAtOnce() && (found.ends == 0 || takeBlockAtOnce(block, found.ends));
      // The usual case, with the look record by record laid out of its way.
      if (takenAtOnce) [[likely]] {
        continue;
      }
      const std::uint64_t stops = framing_.template endsOneByOne<Kernels>(block, found);
      if (!takeRecords(block, stops)) return finish();
      if constexpr (Framing::kLineFeedsMayBeData) {
        if (found.lineFeedsAsData != 0) countLineFeedsGoingOn(found.lineFeedsAsData, stops);
      }
    }
    // Less than a block is left: its records one by one.
    takeRecords(block, framing_.endsInTail(block, record_, end_));
    return finish();
  }

 private:
  // Whether the records that end in a block of usual records may be taken at
  // once: the first of them, which may have begun blocks before, begins after
  // the last block that failed the unit's quick test (its columns do not count
  // as bytes), and the others begin in this one.
  VARNOK_BATCH_INLINE bool mayTakeAtOnce() const {
    if constexpr (Unit::kEveryBlockCountsAsBytes) {
      return true;
    } else {
      return record_ >= oneByOneBefore_;
    }
  }

  // The 10s held as data in a block whose records were taken one by one
  // (where each is counted), after the last of them: they belong to the record
  // that goes on past the block, and are counted now, as that record may end
  // in a block taken at once, with no look at its bytes. They count once it is
  // taken; where it is taken one by one after all, or never, they do not.
  void countLineFeedsGoingOn(std::uint64_t lineFeeds, std::uint64_t stops) {
    if (stops != 0) {
      const int last = lastBit(stops);
      lineFeeds = last == 63 ? 0 : lineFeeds & (~std::uint64_t{0} << (last + 1));
    }
    if (lineFeeds == 0) return;
    if (lineFeedsFor_ != record_) {
      lineFeedsInData_ += lineFeedsGoingOn_;
      lineFeedsGoingOn_ = 0;
      lineFeedsFor_ = record_;
    }
    lineFeedsGoingOn_ += static_cast<std::size_t>(__builtin_popcountll(lineFeeds));
  }

  // Takes the records that end in a block of usual records (one at least) at
  // once, from its masks, unless one of them might not fit, is too long or,
  // with stopBeforeCut_, would be cut.
  VARNOK_BATCH_INLINE bool takeBlockAtOnce(const char* block, std::uint64_t ends) {
    settle();
    const int last = lastBit(ends);
    const char* const lastEnd = framing_.endAt(block, last);
    const char* const next = lastEnd + kLineEndSize;
    // Room for the fixed copies on both sides, and so for every record: cut
    // records only make the output shorter.
    const std::ptrdiff_t size = framing_.blockSize();
    const bool ample = end_ - block >= size + kFixedCopy &&
                       static_cast<std::size_t>(block + size - run_) + kFixedCopy <= left_;
    if (!kChecks && !ample &&
        static_cast<std::size_t>(next - run_) + Framing::kAddedAtMost > left_) {
      return false;
    }
    const auto firstLength =
        static_cast<std::size_t>(framing_.endAt(block, __builtin_ctzll(ends)) - record_);
    if (framing_.mayBeTooLong(firstLength)) return false;
    const char* const lastStart = framing_.recordStart(block, ends, last, record_);
    const auto count = static_cast<std::size_t>(__builtin_popcountll(ends));
    if (kChecks && count <= 2) {
      if constexpr (kChecks) checkFewRecords(block, ends);
    } else if (!kChecks && count <= 2 && ample && !stopBeforeCut_) {
      // Few records, most of them cut, as with records longer than a block.
      takeFewRecords(block, ends);
    } else {
      // The records long enough to be cut: the first from where it started,
      // the others from the line end before them. Often none, and the records
      // then cost nothing one by one.
      const std::uint64_t first = ends & (~ends + 1);
      const std::uint64_t cuts =
          (firstLength >= endColumn_ ? first : 0) | (framing_.longAmong(ends) & ~first);
      if (cuts != 0) {
        if (stopBeforeCut_) return false;
        cutRecords(block, ends, cuts, ample);
      }
      if constexpr (kChecks) countWhole(ends, cuts);
    }
    lastRecord_ = std::string_view(lastStart, static_cast<std::size_t>(lastEnd - lastStart));
    records_ += count;
    record_ = next;
    return true;
  }

  // The few records that end in `block` (one at least, as where records are
  // longer than a block), where the fixed copy has room on both sides: the
  // same instructions for a record cut or not, so that records of varied
  // lengths cost the processor no wrong guesses.
  VARNOK_BATCH_INLINE void takeFewRecords(const char* block, std::uint64_t ends) {
    [[maybe_unused]] std::size_t index = records_;  // of the record in the batch
    do {
      const char* const lineEnd = framing_.endAt(block, __builtin_ctzll(ends));
      const bool cut = static_cast<std::size_t>(lineEnd - record_) >= endColumn_;
      if constexpr (kWatchesSplits) {
        if (cut && edgeMaySplit(record_)) [[unlikely]] {
          lookAtEdges(record_, lineEnd, index);
        }
        ++index;
      }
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

  // The same for the check, which copies nothing: each record cut or kept
  // whole, and what its cut takes.
  VARNOK_BATCH_INLINE void checkFewRecords(const char* block, std::uint64_t ends) {
    std::size_t index = records_;  // of the record in the batch
    do {
      const char* const lineEnd = framing_.endAt(block, __builtin_ctzll(ends));
      if (static_cast<std::size_t>(lineEnd - record_) >= endColumn_) {
        ++check_.counted.recordsCut;
        if constexpr (kWatchesSplits) {
          if (edgeMaySplit(record_)) [[unlikely]] {
            lookAtEdges(record_, lineEnd, index);
          }
        }
        lookAtCut(record_ + keptInFront_);
      } else if (check_.counted.firstKeptWhole == kNoRecord) [[unlikely]] {
        check_.counted.firstKeptWhole = index;
      }
      ++index;
      record_ = lineEnd + kLineEndSize;
      ends &= ends - 1;
    } while (ends != 0);
  }

  // For the check: the cut of the columns from `kept` on, of a record taken
  // at once. Only a cut that may hold a control byte looks at its bytes.
  VARNOK_BATCH_INLINE void lookAtCut(const char* kept) {
    if (!Framing::kHoldsText ||
        (check_.lastControlByte != nullptr && check_.lastControlByte >= kept)) {
      countTaken(controlBytesIn(kept, endColumn_ - keptInFront_, end_));
    }
  }

  // The holes of the records of `cuts` among the `ends` of a block of usual
  // records. With `ample` room on both sides for the fixed copy, a run goes
  // without a test.
  VARNOK_BATCH_INLINE void cutRecords(const char* block, std::uint64_t ends, std::uint64_t cuts,
                                      bool ample) {
    if constexpr (kChecks && !Framing::kHoldsText) {
      // Fixed-length records, every one of them cut: a look at each, one
      // length after the other.
      const std::ptrdiff_t length = framing_.endAt(block, 0) - block;
      const char* kept = block + keptInFront_;
      for (int left = __builtin_popcountll(cuts); left != 0; --left, kept += length) {
        countTaken(controlBytesIn(kept, endColumn_ - keptInFront_, end_));
      }
      return;
    }
    for (; cuts != 0; cuts &= cuts - 1) {
      const int bit = __builtin_ctzll(cuts);
      const char* const start = framing_.recordStart(block, ends, bit, record_);
      if constexpr (kWatchesSplits) {
        if (edgeMaySplit(start)) [[unlikely]] {
          const std::uint64_t before = ends & ((std::uint64_t{1} << bit) - 1);
          lookAtEdges(start, framing_.endAt(block, bit),
                      records_ + static_cast<std::size_t>(__builtin_popcountll(before)));
        }
      }
      const char* const kept = start + keptInFront_;
      if constexpr (kChecks) {
        lookAtCut(kept);
      } else {
        const auto count = static_cast<std::size_t>(kept - run_);
        if (!ample) {
          copyRun(kept);
        } else {
          copyWithRoom<Kernels>(out_, run_, count);
          out_ += count;
          left_ -= count;
        }
      }
      run_ = start + endColumn_;
    }
  }

  // The blocks of plain text from `block` on: runs of blocks of usual
  // records, each written at once without the holes of its cut records in
  // one compress, in a loop of its own. Its few variables stay in registers,
  // where the walk's, shared by all its paths, do not; it has no branch that
  // depends on the records but the one that passes over most of a long
  // record, and no look at the unit or at characters split: plain text is
  // ASCII, a byte of which is always a column and never part of a character.
  // Stops at the first block it leaves to the walk, as one whose records are
  // not all usual or that holds a byte that is not ASCII, and returns it. For
  // columns up to 62 (BlockHoles).
  //
  // The first bytes of the record going on past a block go out with it; the
  // part of its hole there, where the block does not show whether it is cut,
  // as kept, taken back when a later block shows it is (or by settle, where
  // the walk takes the record on). Where records were taken one by one, the
  // bytes since are copied first.
  VARNOK_BATCH_INLINE const char* takeBlocksCut(const char* block,
                                                typename Framing::Carried& carried) {
    if (block < compress_.from) return block;
    // A block with the fixed copy's input after it (and a byte to read),
    // where plain text is ahead.
    if (stopBeforeCut_ || endColumn_ > BlockHoles::kLongestEnd || end_ - block < 64 + kFixedCopy ||
        !plainAhead(block) || !framing_.startsRun(block, record_, carried)) {
      return block;
    }
    // The first record may have begun where the bytes are not ASCII: where it
    // may hold a character split by its cut, or columns that are not bytes,
    // the walk takes it.
    if constexpr (kWatchesSplits) {
      if (end_ - record_ > static_cast<std::ptrdiff_t>(endColumn_) && edgeMaySplit(record_)) {
        return block;
      }
    }
    if constexpr (!Unit::kEveryBlockCountsAsBytes) {
      if (record_ < oneByOneBefore_) return block;
    }
    if constexpr (kCountsRuns) {
      // A byte a cut should not take, seen in the first record's hole where
      // the walk went: the walk looks at its cut.
      if (check_.lastControlByte != nullptr && check_.lastControlByte >= record_ + keptInFront_) {
        return block;
      }
    }
    switch (compress_.holes.doublings()) {
      case 0:
        return takeBlocksCut<0>(block, carried);
      case 1:
        return takeBlocksCut<1>(block, carried);
      case 2:
        return takeBlocksCut<2>(block, carried);
      case 3:
        return takeBlocksCut<3>(block, carried);
      case 4:
        return takeBlocksCut<4>(block, carried);
      default:
        return takeBlocksCut<5>(block, carried);
    }
  }

  // Whether the blocks ahead of `block` are plain text, up to 8 of them:
  // starting a run and leaving it cost more than the few blocks of one
  // between bytes that are not ASCII, as text of many characters has. Where
  // they are not, the next look is some blocks after the first that is not,
  // twice as many each time up to 64, and the walk takes those.
  VARNOK_BATCH_INLINE bool plainAhead(const char* block) {
    const std::ptrdiff_t blocks = std::min<std::ptrdiff_t>(8, (end_ - block) / 64);
    for (const char* at = block; at != block + 64 * blocks; at += 64) {
      if (!Kernels::allAscii(at)) {
        compress_.from = at + 64 * compress_.notPlainFor;
        compress_.notPlainFor = std::min<std::ptrdiff_t>(2 * compress_.notPlainFor, 64);
        return false;
      }
    }
    compress_.notPlainFor = 1;
    return true;
  }

  // The unit's quick test of a block of `size` bytes: where it is the test
  // for ASCII and the kernel has its own for 64 bytes, with the kernel's.
  VARNOK_BATCH_INLINE static bool blockCountsAsBytes(const char* block, std::ptrdiff_t size) {
    if constexpr (Unit::kEveryBlockCountsAsBytes) {
      return true;
    } else if constexpr (kTakesRuns && Unit::kCountsAsBytesWhereAscii) {
      return Kernels::allAscii(block);
    } else {
      return Unit::countsAsBytes(block, static_cast<std::size_t>(size));
    }
  }

  template <int kDoublings>
  VARNOK_BATCH_INLINE const char* takeBlocksCut(const char* block,
                                                typename Framing::Carried& carried) {
    if constexpr (kCountsRuns) {
      return countBlocksCut<kDoublings>(block, carried);
    } else {
      return compressBlocks<kDoublings>(block, carried);
    }
  }

  template <int kDoublings>
  VARNOK_BATCH_INLINE const char* compressBlocks(const char* block,
                                                 typename Framing::Carried& carried) {
    const char* const first = block;
    char* out = out_;
    const char* run = run_;
    const char* record = record_;
    std::size_t records = records_;
    // The blocks with the fixed copy's 160 bytes of input after them (and so
    // the byte after each) and room for what they write: as the output from
    // run_ on is never more than the input, every block up to `stop` has
    // room for its bytes, the fixed copies and the compress.
    const std::ptrdiff_t room = static_cast<std::ptrdiff_t>(left_) - (64 + kFixedCopy);
    const std::ptrdiff_t reach = std::min(end_ - block - (64 + kFixedCopy), room - (block - run));
    const char* const stop = block + (reach < 0 ? 0 : 64 * (reach / 64 + 1));
    // The part in this block of the first record's hole, and the bytes of
    // that hole that went out as kept before it: carried from block to
    // block. (From its first block on, the run is written block after block
    // with nothing left behind: run_ is the block.)
    std::uint64_t hole = compress_.holes.template holeIn<Kernels>(record - block);
    std::size_t held = compress_.holes.heldAsKept(record, run);
    for (; block != stop; block += 64) {
      // Where the unit does not count the block as bytes, the walk takes it,
      // as it would; and, cut by bytes, a block that is not ASCII, which may
      // hold part of a character split, but where the blocks are passed over,
      // beyond the first END bytes of a record (below).
      if constexpr (!Unit::kEveryBlockCountsAsBytes) {
        if (!blockCountsAsBytes(block, 64)) break;
      }
      if (record + 2 * 64 <= block) {
        // Far from a record's start, its hole behind: data goes as it is,
        // block after block in a loop of its own, up to the next that is
        // not (looked at again above), and a record that long is not taken
        // at once.
        if (run == block && framing_.template endsNoRecordInRun<Kernels>(block)) {
          do {
            out = Kernels::copyBlock(out, block);
            block += 64;
          } while (block != stop && blockCountsAsBytes(block, 64) &&
                   framing_.template endsNoRecordInRun<Kernels>(block));
          run = block;
          hole = 0;
          held = 0;
          block -= 64;
          continue;
        }
        if (block + 64 - record > static_cast<std::ptrdiff_t>(kMaxRecordLength)) break;
      }
      const BlockEnds found = framing_.template findInRun<Kernels>(block);
      if (!found.usual) break;
      const std::uint64_t ends = found.ends;
      // The first record's length, or how far it goes in the block.
      const auto firstLength = static_cast<std::size_t>(block + Kernels::firstBit(ends) - record);
      const bool firstCut = firstLength >= endColumn_;
      // The part of its hole that went out as kept, now that it is known cut.
      out -= held & BlockHoles::allIf<std::size_t>(firstCut);
      if (run != block) [[unlikely]] {
        // The first block, after records taken one by one: the bytes since
        // go out first, without the first record's hole where it is cut.
        const char* const holeStart = record + keptInFront_;
        if (firstCut && holeStart < block) {
          if (run <= holeStart) out = copyUpTo(out, run, holeStart);
          run = std::max(run, record + endColumn_);
        }
        if (run < block) out = copyUpTo(out, run, block);
      }
      const std::uint64_t keep = compress_.holes.template kept<Kernels, kDoublings>(
          ends, hole & BlockHoles::allIf(firstCut), run - block);
      out = Kernels::writeKept(out, block, keep);
      run = block + 64;
      records += static_cast<std::size_t>(__builtin_popcountll(ends));
      const std::ptrdiff_t lastEnd = Kernels::lastBit(ends);
      record = BlockHoles::choose(ends == 0, record, block + lastEnd + kLineEndSize);
      // With no line end here, the first record goes on, known to be cut,
      // its hole behind: lastEnd is 0, and END less than 63 (kLongestEnd).
      hole = compress_.holes.holeAfter(lastEnd);
      held = compress_.holes.heldBefore(hole);
    }
    if (block != first) carried = framing_.carriedAfterRun(block);
    if (records != records_) lastRecord_ = lastTaken(record);
    left_ -= static_cast<std::size_t>(out - out_);
    out_ = out;
    run_ = run;
    record_ = record;
    records_ = records;
    return block;
  }

  // The check's run: the records of each block of plain text counted from
  // its masks, as compressBlocks would cut them, with the same stops. The
  // records cut are those that start after a line end of the block and
  // hold END bytes before the next, and the first where it is that long.
  // Left to the walk: a block where a byte a cut should not take may lie in
  // a hole, and the first block with a record kept whole while none is
  // known, which the walk numbers.
  template <int kDoublings>
  VARNOK_BATCH_INLINE const char* countBlocksCut(const char* block,
                                                 typename Framing::Carried& carried) {
    const char* const first = block;
    const char* record = record_;
    std::size_t records = records_;
    std::size_t cut = 0;
    const bool wholeKnown = check_.counted.firstKeptWhole != kNoRecord;
    const char* const stop = block + 64 * ((end_ - block - (64 + kFixedCopy)) / 64 + 1);
    for (; block != stop; block += 64) {
      if constexpr (!Unit::kEveryBlockCountsAsBytes) {
        if (!blockCountsAsBytes(block, 64)) break;
      }
      if (record + 2 * 64 <= block) {
        if (framing_.template endsNoRecordInRun<Kernels>(block)) continue;
        if (block + 64 - record > static_cast<std::ptrdiff_t>(kMaxRecordLength)) break;
      }
      const BlockEnds found = framing_.template findInRun<Kernels>(block);
      if (!found.usual) break;
      const std::uint64_t ends = found.ends;
      const std::uint64_t control = framing_.template controlBytesInData<Kernels>(block);
      if (control != 0 && (control & (compress_.holes.template holeIn<Kernels>(record - block) |
                                      compress_.holes.template mayBeCut<kDoublings>(ends))) != 0) {
        break;
      }
      // With no branch on whether a record ends here: as varied as the records.
      const std::ptrdiff_t lastEnd = Kernels::lastBit(ends);
      const auto firstLength = static_cast<std::size_t>(block + Kernels::firstBit(ends) - record);
      const auto cutHere = static_cast<std::size_t>((ends != 0) & (firstLength >= endColumn_)) +
                           static_cast<std::size_t>(__builtin_popcountll(
                               compress_.holes.template cutStarts<kDoublings>(ends) &
                               Kernels::bitsBelow(static_cast<std::uint64_t>(lastEnd) + 1)));
      const auto count = static_cast<std::size_t>(__builtin_popcountll(ends));
      if (!wholeKnown && cutHere != count) break;
      cut += cutHere;
      records += count;
      record = BlockHoles::choose(ends == 0, record, block + lastEnd + kLineEndSize);
    }
    if (block != first) carried = framing_.carriedAfterRun(block);
    if (records != records_) lastRecord_ = lastTaken(record);
    check_.counted.recordsCut += cut;
    run_ = record;
    record_ = record;
    records_ = records;
    return block;
  }

  // The last record takeBlocksCut took, the one before `record`: from the
  // line end before its own, or from the batch's start. Every 13 ends a
  // record by default, every 10 one of LF text.
  VARNOK_BATCH_INLINE std::string_view lastTaken(const char* record) const {
    const char* const lineEnd = record - kLineEndSize;
    constexpr char kEnd = static_cast<char>(Framing::Bytes::kLineEnd);
    const void* const before = memrchr(begin_, kEnd, static_cast<std::size_t>(lineEnd - begin_));
    const char* start = begin_;
    if (before != nullptr) {
      start = static_cast<const char*>(before) + 1;
      if (start != lineEnd && *start == static_cast<char>(Framing::Bytes::kTakenAlong) &&
          Framing::kLineEnds == LineEnds::crOrCrLf) {
        ++start;
      }
    }
    return std::string_view(start, static_cast<std::size_t>(lineEnd - start));
  }

  // The bytes from `from` up to `to` go out at `out`, where both sides have
  // room for the fixed copy; returns the end of them.
  VARNOK_BATCH_INLINE static char* copyUpTo(char* out, const char*& from, const char* to) {
    const auto count = static_cast<std::size_t>(to - from);
    copyWithRoom<Kernels>(out, from, count);
    from = to;
    return out + count;
  }

  // Where takeBlocksCut wrote a block through its end, the record going on
  // past it is taken back: out_ and run_ are then where they are when every
  // copy is one of runs.
  VARNOK_BATCH_INLINE void settle() {
    if constexpr (kCompresses) {
      if (run_ > record_) {
        const std::size_t written = compress_.holes.written(record_, run_);
        out_ -= written;
        left_ += written;
        run_ = record_;
      }
    }
  }

  // The records that end at the `ends` of `block` (and at the bytes a reader
  // stops at), one by one; false when one of them is not for the batch.
  VARNOK_BATCH_INLINE bool takeRecords(const char* block, std::uint64_t ends) {
    settle();
    for (; ends != 0; ends &= ends - 1) {
      if (!takeRecord(framing_.endAt(block, __builtin_ctzll(ends)))) return false;
    }
    return true;
  }

  // The record from record_ to `lineEnd`; false when it is not for the batch.
  VARNOK_BATCH_INLINE bool takeRecord(const char* lineEnd) {
    const RecordEnd at = framing_.recordEndingAt(record_, lineEnd, end_);
    if (!at.usual) return false;
    const StrippedRecord pieces =
        stripColumns<Unit>(std::string_view(record_, at.length), columns_);
    const char* const keptUpTo = pieces.left.data() + pieces.left.size();
    // At most the whole run up to the next record, less the columns cut, and
    // what the line end may add.
    const std::size_t removed =
        pieces.cut ? static_cast<std::size_t>(pieces.right.data() - keptUpTo) : 0;
    if (!kChecks &&
        static_cast<std::size_t>(at.next - run_) - removed + Framing::kAddedAtMost > left_) {
      return false;
    }
    if constexpr (kChecks) {
      if (pieces.cut) {
        ++check_.counted.recordsCut;
        countTaken(controlBytesIn(keptUpTo, removed, end_));
      } else if (check_.counted.firstKeptWhole == kNoRecord) {
        check_.counted.firstKeptWhole = records_;
      }
    }
    if (pieces.cut) {
      if (stopBeforeCut_) return false;
      if constexpr (kWatchesSplits) {
        if (splitsCharacter(record_, record_ + at.length, pieces.left.size(),
                            at.length - pieces.right.size())) {
          countSplit(records_);
        }
      }
      copyRun(keptUpTo);
      run_ = pieces.right.data();
    }
    if (!kChecks && !at.asWritten) {
      // The hole at the line end: the framing's own line end in its place.
      copyRun(record_ + at.length);
      for (const char byte : Framing::kWrittenLineEnd) *out_++ = byte;
      left_ -= Framing::kWrittenLineEnd.size();
      run_ = at.next;
    }
    if constexpr (Framing::kLineFeedsMayBeData) {
      lineFeedsInData_ += lineFeedsIn(std::string_view(record_, at.length));
      // Counted whole here, with those of its bytes in blocks before.
      if (lineFeedsFor_ == record_) lineFeedsGoingOn_ = 0;
    }
    lastRecord_ = std::string_view(record_, at.length);
    ++records_;
    ++recordsOneByOne_;
    record_ = at.next;
    return true;
  }

  // Where the columns are bytes, whether the cut of a record from `start`
  // may take part of a UTF-8 character: only a continuation byte on an edge
  // of the cut asks for a look, so plain text costs two tests a cut record.
  // After the columns comes a byte of the record or its line end.
  VARNOK_BATCH_INLINE bool edgeMaySplit(const char* start) const {
    return isContinuationByte(start[keptInFront_]) || isContinuationByte(start[endColumn_]);
  }
  // The look, for the record from `start` to `end`, record `index` of the batch.
  // The look, for the record from `start` to `end`, record `index` of the
  // batch; the test itself apart, and given no part of the walk, whose state
  // then stays where the compiler keeps it.
  VARNOK_BATCH_INLINE void lookAtEdges(const char* start, const char* end, std::size_t index) {
    if (splitsCharacter(start, end, keptInFront_, endColumn_)) countSplit(index);
  }
  [[gnu::noinline, gnu::cold]] static bool splitsCharacter(const char* start, const char* end,
                                                           std::size_t first, std::size_t past) {
    return cutSplitsCharacter(std::string_view(start, static_cast<std::size_t>(end - start)), first,
                              past);
  }
  void countSplit(std::size_t index) {
    if (splits_ == 0) firstSplit_ = index;
    ++splits_;
  }

  // For the check: the cuts among the `ends` of a block taken at once, and the
  // first record kept whole.
  VARNOK_BATCH_INLINE void countWhole(std::uint64_t ends, std::uint64_t cuts) {
    check_.counted.recordsCut += static_cast<std::size_t>(__builtin_popcountll(cuts));
    const std::uint64_t whole = ends & ~cuts;
    if (whole != 0 && check_.counted.firstKeptWhole == kNoRecord) [[unlikely]] {
      const std::uint64_t before = ends & ((whole & (~whole + 1)) - 1);
      check_.counted.firstKeptWhole =
          records_ + static_cast<std::size_t>(__builtin_popcountll(before));
    }
  }
  // A cut that took the control bytes `taken` (cut_check.hpp).
  VARNOK_BATCH_INLINE void countTaken(TakenBytes taken) {
    check_.counted.cutsTakingTab += taken.tab ? 1 : 0;
    check_.counted.cutsTakingCarriageReturn += taken.carriageReturn ? 1 : 0;
    check_.counted.cutsTakingNul += taken.nul ? 1 : 0;
  }

  // The bytes from run_ up to `to` go out unchanged; copied only when a hole
  // comes, so records that are not cut cost a scan and no copy of their own.
  VARNOK_BATCH_INLINE void copyRun(const char* to) {
    if constexpr (!kChecks) {
      char* const was = out_;
      out_ = copier_.copy(out_, run_, to);
      left_ -= static_cast<std::size_t>(out_ - was);
    }
  }

  VARNOK_BATCH_INLINE auto finish() {
    settle();
    copyRun(record_);
    CopiedBatch copied;
    copied.records = records_;
    copied.recordsAtOnce = records_ - recordsOneByOne_;
    copied.lastRecord = lastRecord_;
    copied.lineFeedsInData = lineFeedsInData_ + (lineFeedsFor_ != record_ ? lineFeedsGoingOn_ : 0);
    copied.recordsSplittingCharacters = splits_;
    copied.firstSplittingRecord = firstSplit_;
    copied.consumed = static_cast<std::size_t>(record_ - begin_);
    copied.produced = static_cast<std::size_t>(out_ - output_);
    if constexpr (kChecks) {
      check_.counted.walked = copied;
      return check_.counted;
    } else {
      return copied;
    }
  }

  Framing framing_;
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
  std::size_t lineFeedsInData_ = 0;
  // The 10s counted of the record from lineFeedsFor_ before it was taken.
  std::size_t lineFeedsGoingOn_ = 0;
  const char* lineFeedsFor_ = nullptr;
  std::size_t splits_ = 0;      // records whose cut split a character
  std::size_t firstSplit_ = 0;  // the first of them, counted in the batch from 0
  const RunCopier<Kernels> copier_;
  // What the compress keeps (kCompresses): the holes of a block, and the
  // first block where it may start again and how far to look on from there
  // (plainAhead). The other builds keep nothing, so that their walk is as it
  // was.
  struct CompressState {
    CompressState(ColumnRange columns, const char* begin)
        : holes(columns, kLineEndSize), from(begin) {}
    const BlockHoles holes;
    const char* from;
    std::ptrdiff_t notPlainFor = 1;  // blocks
  };
  struct NoCompressState {
    NoCompressState(ColumnRange, const char*) {}
  };
  [[no_unique_address]] std::conditional_t<kTakesRuns, CompressState, NoCompressState> compress_;
  // The end of the last block whose columns do not count as bytes.
  const char* oneByOneBefore_ = begin_;
  [[no_unique_address]] CheckCounts<kChecks> check_;
};

}  // namespace varnok::batch
