// What an output that stopped early may hold: the first records of the whole
// output, each complete, and nothing else.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "support/reference_rules.hpp"

namespace varnok::testing {

inline ::testing::AssertionResult isWholeRecordPrefix(std::string_view written,
                                                      const ReferenceOutput& expected) {
  if (written != std::string_view(expected.bytes).substr(0, written.size())) {
    std::size_t same = 0;
    while (same < written.size() && same < expected.bytes.size() &&
           written[same] == expected.bytes[same]) {
      ++same;
    }
    return ::testing::AssertionFailure() << "the " << written.size() << " bytes written differ "
                                         << "from the expected output at byte " << same;
  }
  if (!written.empty() &&
      !std::binary_search(expected.recordEnds.begin(), expected.recordEnds.end(), written.size())) {
    return ::testing::AssertionFailure()
           << "the " << written.size() << " bytes written end inside a record";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace varnok::testing
