// The record reader on arbitrary bytes split into arbitrary read sizes, against
// the byte-by-byte statement of the rules the tests share; a bit of the first
// byte picks the line ends (the default ones or LF text).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "files/record_splitter.hpp"
#include "support/reference_rules.hpp"

namespace {

// Hands out the bytes in pieces whose sizes come from the input itself.
class PieceSource : public varnok::BufferedSource {
 public:
  PieceSource(const std::uint8_t* data, std::size_t size, const std::uint8_t* steps,
              std::size_t stepCount)
      : BufferedSource(4096), data_(data), size_(size), steps_(steps), stepCount_(stepCount) {}
  std::size_t read(char* into, std::size_t capacity) override {
    std::size_t step = stepCount_ == 0 ? capacity : steps_[turn_++ % stepCount_] % 64 + 1;
    step = std::min({step, capacity, size_ - at_});
    for (std::size_t i = 0; i < step; ++i) into[i] = static_cast<char>(data_[at_ + i]);
    at_ += step;
    return step;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  const std::uint8_t* steps_;
  std::size_t stepCount_;
  std::size_t at_ = 0;
  std::size_t turn_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t stepCount = std::min<std::size_t>(data[0] % 16, size - 1);
  const std::uint8_t* steps = data + 1;
  const std::uint8_t* bytes = data + 1 + stepCount;
  const std::size_t byteCount = size - 1 - stepCount;
  const bool lineFeedText = (data[0] & 16) != 0;
  const std::string_view input(reinterpret_cast<const char*>(bytes), byteCount);
  const varnok::testing::ReferenceSplit expected =
      lineFeedText ? varnok::testing::referenceLineFeedRecords(input)
                   : varnok::testing::referenceRecords(input);
  std::vector<std::string> records;
  for (const auto& record : expected.records) records.push_back(record.bytes);

  PieceSource source(bytes, byteCount, steps, stepCount);
  varnok::RecordSplitter splitter(source,
                                  lineFeedText ? varnok::LineEnds::lf : varnok::LineEnds::crOrCrLf);
  std::vector<std::string> got;
  try {
    while (!splitter.atEnd()) got.emplace_back(splitter.readRecord());
  } catch (const varnok::Failure& failure) {
    if (!expected.tooLong || failure.failureNumber != 5) __builtin_trap();
    return 0;
  }
  if (expected.tooLong || got != records) __builtin_trap();
  return 0;
}
