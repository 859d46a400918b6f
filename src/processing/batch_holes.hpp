// The holes of a 64-byte block of usual records as bits, for the kernels that
// write a block without the bytes of a mask at once (Kernels::kCompresses):
// which of its bytes go out, worked out for all its records together, with no
// branch for any of them. Private to the batch copy (batch_copy.hpp).
//
// A record is cut when it holds END columns or more: its hole is the bytes
// [start + BEGIN - 1, start + END), all of them its own. Whether a record is
// cut is known once its line end is, or once END bytes of it are seen without
// one. The record that goes on past a block may be neither: the part of its
// hole in the block goes out as kept, and is taken back when a later block
// shows it is cut (heldAsKept). Built for END up to 62, so that a record that
// goes on through a whole block is known to be cut there.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "processing/batch_runs.hpp"
#include "state/run_state.hpp"

namespace varnok::batch {

class BlockHoles {
 public:
  // The longest END: the hole of a record whose line end is the last bit
  // of a block ends before the last bit of the next (holeAfter).
  static constexpr int kLongestEnd = 62;

  BlockHoles(ColumnRange columns, int lineEndSize)
      : keptInFront_(std::min(columns.beginColumn - 1, kLongestEnd)),
        endColumn_(std::min<std::ptrdiff_t>(columns.endColumn, kLongestEnd)),
        lineEndSize_(lineEndSize),
        unknown_(endColumn_ <= 1 ? 0 : ~std::uint64_t{0} << (65 - endColumn_)),
        // The hole of a record, as bits from the line end before it: its
        // start is the line end's size after it, and shifted down by 63 less
        // the line end's bit, it is the hole's part in the next block.
        // (Records with no line end are not taken so.)
        holeFromLineEnd_(((std::uint64_t{1} << endColumn_) - (std::uint64_t{1} << keptInFront_))
                         << std::max(lineEndSize - 1, 0)),
        doublings_(static_cast<int>(std::bit_width(static_cast<unsigned>(endColumn_))) - 1),
        lastStep_(static_cast<int>(endColumn_) - (1 << doublings_)) {}

  // The shifts that double the reach of a line end over the bytes before it,
  // up to END, as many as END asks: 0 to 5. The copy is built for each, so
  // that they are shifts by constants.
  int doublings() const { return doublings_; }

  // All bits where `condition` holds, none where not: a choice with no
  // branch, which the compiler keeps.
  template <class Bits = std::uint64_t>
  VARNOK_BATCH_INLINE static Bits allIf(bool condition) {
    return Bits{0} - Bits{condition};
  }

  // `yes` where `condition` holds, else `no`, for numbers and pointers into
  // one buffer alike, with no branch.
  template <class T>
  VARNOK_BATCH_INLINE static T choose(bool condition, T yes, T no) {
    using Difference = decltype(yes - no);
    return no + static_cast<Difference>(static_cast<std::uint64_t>(yes - no) & allIf(condition));
  }

  // `bit`, or 0 where it is below: where the holes fall is as varied as the
  // records.
  VARNOK_BATCH_INLINE static std::uint64_t atLeastZero(std::ptrdiff_t bit) {
    return static_cast<std::uint64_t>(std::max<std::ptrdiff_t>(bit, 0));
  }

  // The bits of a block that the hole of a record starting at `start` (1 at
  // most, before the block or in it) covers: its hole ends at bit 64 at
  // most, as END is 62 at most.
  template <class Kernels>
  VARNOK_BATCH_INLINE std::uint64_t holeIn(std::ptrdiff_t start) const {
    return Kernels::bitsBelow(atLeastZero(start + endColumn_)) &
           ~Kernels::bitsBelow(atLeastZero(start + keptInFront_));
  }
  // The same for the block after one whose last line end is at bit `last`,
  // for the record after it: its hole's part there. Where there is one, the
  // block did not show whether the record is cut.
  VARNOK_BATCH_INLINE std::uint64_t holeAfter(std::ptrdiff_t last) const {
    return holeFromLineEnd_ >> (63 - last);
  }
  // The bytes of a hole that went out as kept with the block before the one
  // where its part is `hole` (holeAfter): all of it before that block.
  VARNOK_BATCH_INLINE std::size_t heldBefore(std::uint64_t hole) const {
    return static_cast<std::size_t>(endColumn_ - keptInFront_ - __builtin_popcountll(hole)) &
           allIf<std::size_t>(hole != 0);
  }

  // The bytes that go out of a block whose line ends are `ends`, all of usual
  // records: those from `done` on (0 to 63), less `first`, the part of the
  // hole of the first record where it is cut (holeIn), and less the holes of
  // the records after it that are known to be cut.
  template <class Kernels, int kDoublings>
  VARNOK_BATCH_INLINE std::uint64_t kept(std::uint64_t ends, std::uint64_t first,
                                         std::ptrdiff_t done) const {
    // The records that start after a line end of the block: cut where no line
    // end comes in their first END bytes, as far as the block shows.
    const std::uint64_t starts = ends << lineEndSize_;
    const std::uint64_t cuts = starts & ~(endsWithinReach<kDoublings>(ends) | unknown_);
    // As the holes do not touch, the bits from each hole's first byte up to
    // the byte after it are one subtraction for all of them.
    const std::uint64_t others = (cuts << endColumn_) - (cuts << keptInFront_);
    return ~(first | others | Kernels::bitsBelow(static_cast<std::uint64_t>(done)));
  }

  // For the check, which writes nothing: the starts of the records after a
  // line end of a block whose line ends are `ends` that are known to be cut
  // (kept), and the holes of those that are or may be, past the block too.
  template <int kDoublings>
  VARNOK_BATCH_INLINE std::uint64_t cutStarts(std::uint64_t ends) const {
    return (ends << lineEndSize_) & ~(endsWithinReach<kDoublings>(ends) | unknown_);
  }
  template <int kDoublings>
  VARNOK_BATCH_INLINE std::uint64_t mayBeCut(std::uint64_t ends) const {
    // A hole whose end is past the block is the last: the subtraction then
    // sets every bit from its start on.
    const std::uint64_t starts = (ends << lineEndSize_) & ~endsWithinReach<kDoublings>(ends);
    return (starts << endColumn_) - (starts << keptInFront_);
  }

  // The bytes of the hole of the record starting at `record` that went out
  // as kept, with the bytes up to `run`, as it was not known to be cut when
  // they did: where END bytes from its start reach past `run`.
  VARNOK_BATCH_INLINE std::size_t heldAsKept(const char* record, const char* run) const {
    const std::ptrdiff_t held = run - record - keptInFront_;
    return static_cast<std::size_t>(held) &
           allIf<std::size_t>((held > 0) & (run - record < endColumn_));
  }

  // The bytes of the record starting at `record` that went out with the
  // blocks up to `run`: all but those of its hole that did not.
  VARNOK_BATCH_INLINE std::size_t written(const char* record, const char* run) const {
    const std::ptrdiff_t hole =
        std::clamp<std::ptrdiff_t>(run - record - keptInFront_, 0, endColumn_ - keptInFront_);
    return static_cast<std::size_t>(run - record - hole) + heldAsKept(record, run);
  }

 private:
  // Bit p set when one of the `ends` is among the bits p to p + END - 1:
  // shifts that double the reach, and one for the rest.
  template <int kDoublings>
  VARNOK_BATCH_INLINE std::uint64_t endsWithinReach(std::uint64_t ends) const {
    for (int step = 0; step < kDoublings; ++step) ends |= ends >> (1 << step);
    return ends | (ends >> lastStep_);
  }

  // As wide as the pointers they are added to.
  const std::ptrdiff_t keptInFront_;
  const std::ptrdiff_t endColumn_;
  const int lineEndSize_;
  // The bits from which END bytes reach past the block, where a record
  // starting there may yet end.
  const std::uint64_t unknown_;
  const std::uint64_t holeFromLineEnd_;
  const int doublings_;
  const int lastStep_;
};

}  // namespace varnok::batch
