// What an errno means as a failure number of the file table.
#pragma once

#include <cstdint>

namespace varnok {

// The failure number of an errno from an open, a read or a write.
std::int16_t openFailure(int error, bool forWriting);
std::int16_t transferFailure(int error);

}  // namespace varnok
