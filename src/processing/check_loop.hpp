// The check's reading (--check): every record of the input, framed as a copy
// frames it, handed to a CutCheck; nothing is written.
#pragma once

#include "files/sequential_file.hpp"
#include "processing/cut_check.hpp"
#include "state/run_state.hpp"

namespace varnok {

// Reads the open `input` to the end of its data, the usual records many at a
// time, the others one by one, as the copy's record loop does. Raises what
// the reading raises: Failure 5 at a record too long (those before it
// counted, as a copy writes them), Interruption for a signal.
void checkRecords(SequentialFile& input, CopyRules rules, ColumnRange columns, CutCheck& check);

}  // namespace varnok
