// Waiting for something to be seen, never for a stretch of time: the guard
// only ends a wait for what never came, and is generous enough for a loaded
// machine.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace varnok::testing {

inline constexpr std::chrono::milliseconds kGuard = std::chrono::seconds(20);

// Looks until `condition` holds; false when the guard passed first.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds guard = kGuard) {
  const auto until = std::chrono::steady_clock::now() + guard;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    // A look costs a few system calls; a millisecond between looks leaves the
    // processor to the program looked at.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace varnok::testing
