#include "processing/record_batch.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "files/special_bytes.hpp"

namespace varnok {

namespace {

// The special bytes of a stretch (0, 13 and 26, or for LF text 10), found 64
// bytes at a time and handed out one by one from a bit mask, so that a short
// record costs a few bit operations rather than a scan of its own.
template <LineEnds kEnds>
class SpecialBytes {
 public:
  SpecialBytes(const char* from, const char* end) : block_(from), end_(end) { load(); }

  // The next one not handed out yet, or `end`.
  const char* next() {
    while (bits_ == 0) {
      if (end_ - block_ <= 64) return end_;
      block_ += 64;
      load();
    }
    return block_ + __builtin_ctzll(bits_);
  }
  void pass() { bits_ &= bits_ - 1; }

 private:
  void load() { bits_ = specialMask64<kEnds>(block_, std::min<std::ptrdiff_t>(end_ - block_, 64)); }

  const char* block_;
  const char* end_;
  std::uint64_t bits_ = 0;
};

// Copies [from, end) to `to`. A run of up to 160 bytes (a usual record and a
// half) goes as 160 bytes, where both sides have that much room: a copy of one
// size costs less than memcpy's choice among sizes, which records of varied
// lengths keep getting wrong. What lies beyond the run is written over later or
// never counted.
class RunCopier {
 public:
  RunCopier(const char* inputEnd, char* outputEnd) : inputEnd_(inputEnd), outputEnd_(outputEnd) {}
  char* copy(char* to, const char* from, const char* end) const {
    const auto count = static_cast<std::size_t>(end - from);
#if defined(__SSE2__)
    if (count <= kFixed && inputEnd_ - from >= kFixed && outputEnd_ - to >= kFixed) {
      for (std::ptrdiff_t at = 0; at < kFixed; at += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
      }
      return to + count;
    }
#endif
    if (count != 0) std::memcpy(to, from, count);
    return to + count;
  }

 private:
  static constexpr std::ptrdiff_t kFixed = 160;
  const char* inputEnd_;
  char* outputEnd_;
};

// The output is the input with holes: the removed columns of each cut record
// and the holes at the line ends. Not inlined, so that each way of ending
// records gets its code to itself: the default's is what it is without LF text.
template <LineEnds kEnds>
[[gnu::noinline]] CopiedRecords copyRecords(std::string_view input, char* output, std::size_t room,
                                            ColumnRange columns, bool stopBeforeCut) {
  constexpr bool kLineFeedText = kEnds == LineEnds::lf;
  const auto endColumn = static_cast<std::size_t>(columns.endColumn);
  const auto keptInFront = static_cast<std::size_t>(columns.beginColumn) - 1;
  const char* const begin = input.data();
  const char* const end = begin + input.size();
  char* out = output;
  std::size_t left = room;
  // The bytes from `run` to `record` go out unchanged and are copied only when
  // a hole comes, so records that are not cut cost a scan and no copy of their
  // own.
  const char* run = begin;
  const char* record = begin;
  CopiedRecords copied;
  if (!kLineFeedText && input.size() < 2) return copied;
  SpecialBytes<kEnds> specials(begin, end);
  const RunCopier copier(end, output + room);
  for (;;) {
    // A record starts after the line end of the one before, so the next
    // special byte is the first one of this record.
    const char* const lineEnd = specials.next();
    if (!endsUsualRecord<kEnds>(record, lineEnd, end)) break;
    // The holes at the line end: by default a 10 put in after a 13 that has
    // none; for LF text a 13 before the 10 taken out.
    const bool addLineFeed = !kLineFeedText && lineEnd[1] != bytes::kLineFeed;
    const bool dropCarriageReturn = kLineFeedText && carriageReturnBefore(record, lineEnd);
    const auto length = static_cast<std::size_t>(lineEnd - record) - (dropCarriageReturn ? 1 : 0);
    const char* const next = lineEnd + 1 + (kLineFeedText || addLineFeed ? 0 : 1);
    // At most the whole run up to `next` and, by default, one 10 more.
    if (static_cast<std::size_t>(next - run) + (kLineFeedText ? 0 : 1) > left) break;
    if (length >= endColumn) {
      if (stopBeforeCut) break;
      char* const was = out;
      out = copier.copy(out, run, record + keptInFront);
      left -= static_cast<std::size_t>(out - was);
      run = record + endColumn;
    }
    if (addLineFeed) {
      char* const was = out;
      out = copier.copy(out, run, lineEnd + 1);
      *out++ = static_cast<char>(bytes::kLineFeed);
      left -= static_cast<std::size_t>(out - was);
      run = next;
    } else if (dropCarriageReturn) {
      char* const was = out;
      out = copier.copy(out, run, lineEnd - 1);
      left -= static_cast<std::size_t>(out - was);
      run = lineEnd;
    }
    copied.lastRecord = std::string_view(record, length);
    ++copied.records;
    record = next;
    specials.pass();
  }
  out = copier.copy(out, run, record);
  copied.consumed = static_cast<std::size_t>(record - begin);
  copied.produced = static_cast<std::size_t>(out - output);
  return copied;
}

}  // namespace

CopiedRecords copyUsualRecords(std::string_view input, char* output, std::size_t room,
                               ColumnRange columns, bool stopBeforeCut, LineEnds ends) {
  // Chosen once a batch, not tested per record.
  return ends == LineEnds::lf
             ? copyRecords<LineEnds::lf>(input, output, room, columns, stopBeforeCut)
             : copyRecords<LineEnds::crOrCrLf>(input, output, room, columns, stopBeforeCut);
}

}  // namespace varnok
