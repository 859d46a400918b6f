// The batch copy's copies of a run of bytes: the fixed copy of 160, the long
// copy, and the choice between them and memcpy near the ends of the buffers.
// Private to the batch copy (batch_copy.hpp).
#pragma once

#include <cstddef>
#include <cstring>

namespace varnok::batch {

// The parts of the batch copy go inline into each build of it (record_batch.cpp
// flattens them there), so that the wide instructions reach all of it. GCC's
// flatten inlines calls within calls; clang 14's only the calls written in the
// function itself, and left to that its loop makes calls for each block and
// takes 1.4 times as long (README, "Other compilers and processors"). GCC's
// own choice is the faster there.
#if defined(__clang__)
#define VARNOK_BATCH_INLINE [[gnu::always_inline]] inline
#else
#define VARNOK_BATCH_INLINE inline
#endif

// Copies [from, end) to `to`. A run of up to 160 bytes (a usual record and a
// half) goes as 160 bytes, where both sides have that much room: a copy of one
// size costs less than memcpy's choice among sizes, which records of varied
// lengths keep getting wrong. What lies beyond the run is written over later or
// never counted.
inline constexpr std::ptrdiff_t kFixedCopy = 160;

// The copy of `count` bytes where both sides have room for the fixed copy.
template <class Kernels>
VARNOK_BATCH_INLINE void copyWithRoom(char* to, const char* from, std::size_t count) {
  if (count <= kFixedCopy) {
    Kernels::copyFixed(to, from);
  } else {
    Kernels::copyLong(to, from, count);
  }
}

template <class Kernels>
class RunCopier {
 public:
  RunCopier(const char* inputEnd, char* outputEnd) : inputEnd_(inputEnd), outputEnd_(outputEnd) {}
  VARNOK_BATCH_INLINE char* copy(char* to, const char* from, const char* end) const {
    const auto count = static_cast<std::size_t>(end - from);
    if (count > kFixedCopy || (inputEnd_ - from >= kFixedCopy && outputEnd_ - to >= kFixedCopy)) {
      copyWithRoom<Kernels>(to, from, count);
    } else if (count != 0) {
      std::memcpy(to, from, count);
    }
    return to + count;
  }

 private:
  const char* inputEnd_;
  char* outputEnd_;
};

}  // namespace varnok::batch
