// Fixed-length records (the command line's --record-length): every N bytes
// are a record, whatever they hold, and a last, shorter stretch is one too.
// Nothing needs scanning: the records are cut straight out of the input
// buffer into the output buffer, many at a time.
#pragma once

#include <cstddef>
#include <string_view>

#include "processing/record_batch.hpp"
#include "state/run_state.hpp"

namespace varnok {

// Copies the whole records of `length` bytes at the front of `input` into
// `output`, each without the columns of the range when it is long enough, with
// no line ends; stops before the first that would not fit in `room`.
CopiedBatch copyFixedRecords(std::string_view input, char* output, std::size_t room,
                             std::size_t length, ColumnRange columns);

// The record loop for state.recordLength: copies every record of the input
// file to the output file, cut; returns at the end of the input. The input
// must be read with every byte as data (LineEnds::lf) and the output written
// without line ends.
void runFixedRecordLoop(RunState& state, TextConsole& console);

}  // namespace varnok
