// The record loop's batch copy on arbitrary bytes, columns and room, against a
// byte-by-byte statement of the rules the tests share: it must give exactly what
// the loop gives record by record, and must take every usual record it can.
// Bits of the input pick the framing (the default line ends, LF text or
// fixed-length records of up to 106 bytes); every build of the copy this
// processor runs (AVX-512, AVX2, SSE2, a byte at a time) must give the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/record_splitter.hpp"
#include "processing/record_batch.hpp"
#include "support/reference_rules.hpp"

namespace {

// The records that end in a line end, or the whole ones of `recordLength`
// bytes; the batch never takes the others.
std::vector<varnok::testing::ReferenceRecord> reference(std::string_view data, bool lineFeedText,
                                                        int recordLength) {
  std::vector<varnok::testing::ReferenceRecord> records;
  if (recordLength != 0) {
    const auto length = static_cast<std::size_t>(recordLength);
    for (std::size_t at = 0; at + length <= data.size(); at += length) {
      varnok::testing::ReferenceRecord record;
      record.bytes = std::string(data.substr(at, length));
      record.usual = true;
      record.end = at + length;
      records.push_back(record);
    }
    return records;
  }
  const varnok::testing::ReferenceSplit split =
      lineFeedText ? varnok::testing::referenceLineFeedRecords(data)
                   : varnok::testing::referenceRecords(data);
  for (const auto& record : split.records) {
    if (record.lineEnd) records.push_back(record);
  }
  return records;
}

constexpr varnok::Instructions kBuilds[] = {varnok::Instructions::bytewise,
                                            varnok::Instructions::sse2, varnok::Instructions::avx2,
                                            varnok::Instructions::avx512};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!varnok::canRun(varnok::Instructions::avx512)) {
    std::fprintf(stderr, "fuzz_record_batch: no AVX-512 with VBMI2 here, its copy is not run.\n");
  }
  if (!varnok::canRun(varnok::Instructions::avx2)) {
    std::fprintf(stderr, "fuzz_record_batch: no AVX2 here, its copy is not run.\n");
  }
  if (!varnok::canRun(varnok::Instructions::sse2)) {
    std::fprintf(stderr, "fuzz_record_batch: no SSE2 here, its copy is not run.\n");
  }
  return 0;
}

// One build's copy against the rules.
static void check(const std::string& input, varnok::Instructions instructions, int begin, int end,
                  std::size_t room, bool stopBeforeCut, bool ample, bool lineFeedText,
                  int recordLength) {
  const varnok::LineEnds ends = lineFeedText ? varnok::LineEnds::lf : varnok::LineEnds::crOrCrLf;
  std::vector<char> output(room + 1);
  const varnok::ColumnRange columns{static_cast<std::int16_t>(begin),
                                    static_cast<std::int16_t>(end)};
  const varnok::CopiedBatch got = varnok::copyUsualRecords<varnok::ByteColumns>(
      input, output.data(), room, columns, stopBeforeCut, varnok::RecordFraming{ends, recordLength},
      instructions);

  const auto records = reference(input, lineFeedText, recordLength);
  const std::string lineEnd = recordLength != 0 ? "" : lineFeedText ? "\n" : "\r\n";
  if (got.records > records.size() || got.produced > room) __builtin_trap();
  std::string expected;
  std::size_t consumed = 0;
  for (std::size_t i = 0; i < got.records; ++i) {
    const auto& r = records[i];
    if (!r.usual) __builtin_trap();
    const bool cut = r.bytes.size() >= static_cast<std::size_t>(end);
    if (cut && stopBeforeCut) __builtin_trap();
    expected += varnok::testing::referenceCut(r.bytes, begin, end) + lineEnd;
    consumed = r.end;
  }
  if (got.consumed != consumed) __builtin_trap();
  if (std::string(output.data(), got.produced) != expected) __builtin_trap();
  if (got.records != 0 && got.lastRecord != records[got.records - 1].bytes) __builtin_trap();
  // With room to spare it stops only at a record it may not take.
  if (ample && got.records < records.size()) {
    const auto& next = records[got.records];
    const bool cut = next.bytes.size() >= static_cast<std::size_t>(end);
    if (next.usual && !(cut && stopBeforeCut)) __builtin_trap();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const int begin = data[0] % 40 + 1;
  const int end = begin + data[1] % 40;
  const bool stopBeforeCut = (data[3] & 1) != 0;
  const std::size_t count = size - 4;
  const bool ample = (data[3] & 2) != 0;
  const bool lineFeedText = (data[3] & 4) != 0;
  const int recordLength = (data[3] & 8) != 0 ? (data[3] >> 4) * 7 + 1 : 0;
  const std::size_t room = ample ? 2 * count + 2 : data[2] * 4u;
  const std::string input(reinterpret_cast<const char*>(data + 4), count);
  for (const varnok::Instructions instructions : kBuilds) {
    if (varnok::canRun(instructions)) {
      check(input, instructions, begin, end, room, stopBeforeCut, ample, lineFeedText,
            recordLength);
    }
  }
  return 0;
}
