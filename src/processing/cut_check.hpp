// What a copy with a given cut would do to its records, counted without a copy
// (--check): how many records it cuts and how many it keeps whole, and the
// cuts that would take what a field should not hold: part of a UTF-8
// character, a TAB, a CR or a NUL. The same rule as the copy's, as the copy's
// own code applies it: stripColumns one record at a time, and the batch walk
// many at a time, built once more with nothing written (batch_check.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/control_bytes.hpp"
#include "processing/column_units.hpp"
#include "processing/record_batch.hpp"
#include "state/run_state.hpp"

namespace varnok {

// The control bytes a cut may take that a field should not hold: which of
// them a cut takes.
struct TakenBytes {
  bool tab = false;
  bool carriageReturn = false;
  bool nul = false;
};

// Which of TAB, CR and NUL are among the `count` bytes at `bytes`. Bytes up
// to `readable` may be read (not counted), so that a short range is sixteen
// bytes read at once where SSE2 is there; a long range is read sixteen at a
// time.
inline TakenBytes controlBytesIn(const char* bytes, std::size_t count, const char* readable) {
#if defined(__SSE2__)
  const auto equal = [](__m128i sixteen, std::uint8_t byte) {
    return _mm_cmpeq_epi8(sixteen, _mm_set1_epi8(static_cast<char>(byte)));
  };
  const auto load = [](const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  if (count <= 16 && readable - bytes >= 16) {
    // Most cuts are narrow: one read, and no branch that a file of many
    // control bytes would make the processor guess wrong.
    const unsigned inRange = (1u << count) - 1;
    const __m128i sixteen = load(bytes);
    const auto within = [&](std::uint8_t byte) {
      return (static_cast<unsigned>(_mm_movemask_epi8(equal(sixteen, byte))) & inRange) != 0;
    };
    return TakenBytes{within(bytes::kTab), within(bytes::kCarriageReturn), within(bytes::kNul)};
  }
  if (count >= 16) {
    __m128i tabs = _mm_setzero_si128();
    __m128i carriageReturns = _mm_setzero_si128();
    __m128i nuls = _mm_setzero_si128();
    // The last sixteen over the end of the ones before.
    for (std::size_t at = 0;; at += 16) {
      if (at + 16 > count) at = count - 16;
      const __m128i sixteen = load(bytes + at);
      tabs = _mm_or_si128(tabs, equal(sixteen, bytes::kTab));
      carriageReturns = _mm_or_si128(carriageReturns, equal(sixteen, bytes::kCarriageReturn));
      nuls = _mm_or_si128(nuls, equal(sixteen, bytes::kNul));
      if (at + 16 == count) break;
    }
    return TakenBytes{_mm_movemask_epi8(tabs) != 0, _mm_movemask_epi8(carriageReturns) != 0,
                      _mm_movemask_epi8(nuls) != 0};
  }
#else
  (void)readable;
#endif
  TakenBytes found;
  for (std::size_t at = 0; at < count; ++at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    found.tab |= byte == bytes::kTab;
    found.carriageReturn |= byte == bytes::kCarriageReturn;
    found.nul |= byte == bytes::kNul;
  }
  return found;
}

// No record: a batch in which every record is cut has no first kept whole.
inline constexpr std::size_t kNoRecord = SIZE_MAX;

// What the batch walk found in the records it took, besides what it counts
// for a copy (`walked`, with nothing produced).
struct CheckedBatch {
  CopiedBatch walked;
  std::size_t recordsCut = 0;
  std::size_t firstKeptWhole = kNoRecord;  // counted in the batch from 0
  std::size_t cutsTakingTab = 0;
  std::size_t cutsTakingCarriageReturn = 0;
  std::size_t cutsTakingNul = 0;
};

// The usual records at the front of `input`, as copyUsualRecords would take
// them with room enough, looked at and written nowhere; it stops only before
// a record that is not usual. `instructions` as for the copy.
template <class Unit>
CheckedBatch checkUsualRecords(std::string_view input, ColumnRange columns, RecordFraming framing,
                               Instructions instructions = Instructions::best);
extern template CheckedBatch checkUsualRecords<ByteColumns>(std::string_view, ColumnRange,
                                                            RecordFraming, Instructions);
extern template CheckedBatch checkUsualRecords<Utf8Columns>(std::string_view, ColumnRange,
                                                            RecordFraming, Instructions);

// The counts of a whole input; the first of each kind numbered from 1, 0
// where there is none.
struct CutCounts {
  std::uint64_t records = 0;
  std::uint64_t recordsCut = 0;
  std::uint64_t firstKeptWhole = 0;
  // Cut by bytes, lines of text only, as the copy's notice counts them.
  std::uint64_t cutsSplittingCharacters = 0;
  std::uint64_t firstSplittingCharacter = 0;
  std::uint64_t cutsTakingTab = 0;
  std::uint64_t cutsTakingCarriageReturn = 0;
  std::uint64_t cutsTakingNul = 0;
  // Read by default (13 ends a record): the 10s the records held as data.
  std::uint64_t lineFeedsAsData = 0;

  std::uint64_t recordsKeptWhole() const { return records - recordsCut; }
};

// The counts, record after record in the order of the input: each record
// given alone, as read, or many at once, as the batch found them.
class CutCheck {
 public:
  CutCheck(ColumnRange columns, CopyRules rules) : columns_(columns), rules_(rules) {}

  void takeRecord(std::string_view record);
  void takeBatch(const CheckedBatch& batch);
  const CutCounts& counts() const { return counts_; }

 private:
  template <class Unit>
  void take(std::string_view record);

  const ColumnRange columns_;
  const CopyRules rules_;
  CutCounts counts_;
};

}  // namespace varnok
