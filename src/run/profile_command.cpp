#include "run/inspection.hpp"
#include "run/messages.hpp"

namespace varnok {

int runProfile(const CommandLine& /*line*/, ClosedStreams /*closed*/) {
  sayOnStandardError("--profile is not built yet");
  return 1;
}

}  // namespace varnok
