// The console as the KYBD: and SCRN: devices see it.
#pragma once

#include <cstdint>
#include <string_view>

namespace varnok {

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  virtual std::uint8_t readKeyByte() = 0;
  virtual void showRecord(std::string_view record) = 0;
  // Called between stretches of input, so that a record that never ends (a
  // device giving only dropped bytes) still lets a signal or Ctrl+C through.
  virtual void betweenChunks() {}
};

}  // namespace varnok
