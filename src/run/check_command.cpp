#include "run/inspection.hpp"
#include "run/messages.hpp"

namespace varnok {

int runCheck(const CommandLine& /*line*/, ClosedStreams /*closed*/) {
  sayOnStandardError("--check is not built yet");
  return 1;
}

}  // namespace varnok
