// Many records at a time, for the common case: the record loop hands over the
// input buffer and the output buffer, and this copies the records between them
// cut, without a call per record, for each of the copy's two choices (the
// framing of records and the column unit). The per-record path stays the one
// that handles everything unusual.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "processing/column_units.hpp"
#include "state/run_state.hpp"

namespace varnok {

// What a batch copy did, whatever its records' framing: the record loop passes
// the input over and counts the output by it.
struct CopiedBatch {
  std::size_t consumed = 0;  // bytes of input taken
  std::size_t produced = 0;  // bytes written into the output
  std::size_t records = 0;
  // Of those, the records taken a block at a time, from its masks alone: the
  // fast path, which a copy of plain text must take for nearly every record.
  std::size_t recordsAtOnce = 0;
  std::string_view lastRecord;  // as read, a view into the input
  // The 10s the records held as data, by default (a 10 ends a record of LF
  // text): most likely lines ended by 10 alone, which --lf reads.
  std::size_t lineFeedsInData = 0;
  // Where the columns are bytes: the records whose cut split a UTF-8
  // character, and the first of them, counted in the batch from 0.
  std::size_t recordsSplittingCharacters = 0;
  std::size_t firstSplittingRecord = 0;
};

// The 10s of a record read by default, where each is data: rare but in lines
// ended by 10 alone, so a search from one to the next.
inline std::size_t lineFeedsIn(std::string_view record) {
  std::size_t count = 0;
  const char* at = record.data();
  const char* const end = at + record.size();
  while (at != end) {
    const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (found == nullptr) break;
    ++count;
    at = static_cast<const char*>(found) + 1;
  }
  return count;
}

// Copies the usual records at the front of `input` into `output` as the record
// loop writes them: each without the columns of the range when it holds them,
// then the framing's line end: 13 and 10, for LF text 10 alone, for
// fixed-length records none. Usual means what RecordSplitter gives straight
// from its buffer: by default ended by a 13 that is not the last byte of
// `input` and does not follow a 10 of the record, holding no byte 0 or 26; for
// LF text ended by a 10; at most 32767 bytes; for fixed-length records, a
// whole one. Stops before the first record that is not usual, that might not
// fit in `room`, or, with `stopBeforeCut`, that would be cut.
//
// It reads nothing outside `input` and writes nothing past `room`, but the
// bytes of the output from `produced` up to `room` may be written over: a run
// of up to 160 bytes goes out as a copy of 160, which reads 160 bytes from the
// run's start and writes 160 where it goes, wherever at least that many bytes
// of `input` are left from the start and of `room` from where it goes (those
// bytes of `input` past the run are read, not taken).
//
// The copy is built for four sets of instructions: AVX-512 with its
// instructions for bytes and their compress (BW, VL and VBMI2) and AVX2, on
// the processors that have them; SSE2, which every x86-64 has; and a byte at a
// time, which every machine runs. `best` is the fastest this processor runs;
// the others are for the tests, which compare all that canRun gives here. One
// this machine cannot run is taken for `best`.
//
// It is built once for each framing and each column unit (column_units.hpp):
// the columns count in `Unit`, whose copy is built in record_batch.cpp.
enum class Instructions { best, avx512, avx2, sse2, bytewise };
bool canRun(Instructions instructions);
// The instructions a batch asked to run with `asked` runs with: `best`, and
// one this machine cannot run, become the fastest it runs.
Instructions instructionsToRun(Instructions asked);
template <class Unit>
CopiedBatch copyUsualRecords(std::string_view input, char* output, std::size_t room,
                             ColumnRange columns, bool stopBeforeCut, RecordFraming framing = {},
                             Instructions instructions = Instructions::best);
extern template CopiedBatch copyUsualRecords<ByteColumns>(std::string_view, char*, std::size_t,
                                                          ColumnRange, bool, RecordFraming,
                                                          Instructions);
extern template CopiedBatch copyUsualRecords<Utf8Columns>(std::string_view, char*, std::size_t,
                                                          ColumnRange, bool, RecordFraming,
                                                          Instructions);

}  // namespace varnok
