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
// shows it is cut (heldAsKept). Built for END up to 63, so that a record that
// goes on through a whole block is known to be cut there.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "processing/batch_runs.hpp"
#include "state/run_state.hpp"

namespace varnok::batch {

// What goes out of a block, as bits of its bytes.
struct BlockCut {
  std::uint64_t keep = 0;  // the bytes written
  // The first byte of each hole and the first byte after it, of the records
  // that start after a line end of the block and end in it: the bytes the
  // watch for split characters looks at.
  std::uint64_t edges = 0;
};

class BlockHoles {
 public:
  static constexpr int kLongestEnd = 63;

  BlockHoles(ColumnRange columns, int lineEndSize)
      : keptInFront_(std::min(columns.beginColumn - 1, kLongestEnd)),
        endColumn_(std::min<int>(columns.endColumn, kLongestEnd)),
        lineEndSize_(lineEndSize),
        unknown_(endColumn_ <= 1 ? 0 : ~std::uint64_t{0} << (65 - endColumn_)),
        doublings_(std::bit_width(static_cast<unsigned>(endColumn_)) - 1),
        lastStep_(endColumn_ - (1 << doublings_)) {}

  // The shifts that double the reach of a line end over the bytes before it,
  // up to END, as many as END asks: 0 to 5. The copy is built for each, so
  // that they are shifts by constants.
  int doublings() const { return doublings_; }

  // All bits where `condition` holds, none where not: a choice with no
  // branch, which the compiler keeps.
  VARNOK_BATCH_INLINE static std::uint64_t allIf(bool condition) {
    return std::uint64_t{0} - std::uint64_t{condition};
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
    return static_cast<std::uint64_t>(bit & ~(bit >> 63));
  }

  // What goes out of a block whose line ends are `ends`, all of usual
  // records: the bytes from `done` on (0 to 63), less the hole of the first
  // record, which starts at `firstStart` (before the block, or in it: 1 at
  // most) and is `firstCut`, and less the holes of the records after it that
  // are known to be cut.
  template <class Kernels, int kDoublings>
  VARNOK_BATCH_INLINE BlockCut cut(std::uint64_t ends, std::ptrdiff_t firstStart, bool firstCut,
                                   std::ptrdiff_t done) const {
    // The first record's hole ends at bit 64 at most: it starts at bit 1 at
    // most, and END is 63 at most.
    const std::uint64_t first = Kernels::bitsBelow(atLeastZero(firstStart + endColumn_)) &
                                ~Kernels::bitsBelow(atLeastZero(firstStart + keptInFront_)) &
                                allIf(firstCut);
    // The records that start after a line end of the block: cut where no line
    // end comes in their first END bytes, as far as the block shows.
    const std::uint64_t starts = ends << lineEndSize_;
    const std::uint64_t cuts = starts & ~(endsWithinReach<kDoublings>(ends) | unknown_);
    // As the holes do not touch, the bits from each hole's first byte up to
    // the byte after it are one subtraction for all of them.
    const std::uint64_t others = (cuts << endColumn_) - (cuts << keptInFront_);
    BlockCut cut;
    cut.keep = ~(first | others | Kernels::bitsBelow(static_cast<std::uint64_t>(done)));
    // Of those, the records that also end in the block: their starts up to
    // the last line end.
    const int last = 63 - __builtin_clzll(ends | 1);
    const std::uint64_t ending = cuts & ((std::uint64_t{2} << last) - 1);
    cut.edges = (ending << keptInFront_) | (ending << endColumn_);
    return cut;
  }

  // The bytes of the hole of the record starting at `record` that went out
  // as kept, with the bytes up to `run`, as it was not known to be cut when
  // they did: where END bytes from its start reach past `run`.
  VARNOK_BATCH_INLINE std::size_t heldAsKept(const char* record, const char* run) const {
    const std::ptrdiff_t held = run - (record + keptInFront_);
    return static_cast<std::size_t>(held) & allIf((held > 0) & (record + endColumn_ > run));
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

  const int keptInFront_;
  const int endColumn_;
  const int lineEndSize_;
  // The bits from which END bytes reach past the block, where a record
  // starting there may yet end.
  const std::uint64_t unknown_;
  const int doublings_;
  const int lastStep_;
};

}  // namespace varnok::batch
