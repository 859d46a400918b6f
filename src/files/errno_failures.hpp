// What an errno means as a failure number of the file table.
#pragma once

#include <cstdint>

#include "base/failure.hpp"

namespace varnok {

// The failure number of an errno from an open, a read or a write.
std::int16_t openFailure(int error, bool forWriting);
std::int16_t transferFailure(int error);

// The failure of an open, or of the emptying after it: its number, with the
// errno where the command line's words tell it apart (permission denied, a
// read-only file system, a folder).
Failure openFailed(int error, bool forWriting);

}  // namespace varnok
