#include "processing/record_batch.hpp"

#include <cstring>

#include "files/record_splitter.hpp"

namespace varnok {

namespace {
char* copyRun(char* to, const char* from, const char* end) {
  const auto count = static_cast<std::size_t>(end - from);
  if (count != 0) std::memcpy(to, from, count);
  return to + count;
}
}  // namespace

CopiedRecords copyUsualRecords(std::string_view input, char* output, std::size_t room,
                               ColumnRange columns, bool stopBeforeCut) {
  const auto endColumn = static_cast<std::size_t>(columns.endColumn);
  const auto keptInFront = static_cast<std::size_t>(columns.beginColumn) - 1;
  const char* const begin = input.data();
  const char* const end = begin + input.size();
  char* out = output;
  std::size_t left = room;
  // The output is the input with holes: the removed columns of each cut record,
  // and a 10 put in after a 13 that has none. The bytes from `run` to `record`
  // go out unchanged and are copied only when a hole comes, so records that are
  // not cut cost a scan and no copy of their own.
  const char* run = begin;
  const char* record = begin;
  CopiedRecords copied;
  for (;;) {
    const char* const lineEnd = findSpecial(record, end);
    if (end - lineEnd < 2 || *lineEnd != 13) break;
    if (lineEnd != record && lineEnd[-1] == 10) break;  // that 13 stays in the record
    const auto length = static_cast<std::size_t>(lineEnd - record);
    if (length > kMaxRecordLength) break;
    const bool lineFeed = lineEnd[1] == 10;
    const char* const next = lineEnd + 1 + (lineFeed ? 1 : 0);
    // At most the whole run up to `next` and one 10 more.
    if (static_cast<std::size_t>(next - run) + 1 > left) break;
    if (length >= endColumn) {
      if (stopBeforeCut) break;
      char* const was = out;
      out = copyRun(out, run, record + keptInFront);
      left -= static_cast<std::size_t>(out - was);
      run = record + endColumn;
    }
    if (!lineFeed) {
      char* const was = out;
      out = copyRun(out, run, lineEnd + 1);
      *out++ = 10;
      left -= static_cast<std::size_t>(out - was);
      run = next;
    }
    copied.lastRecord = std::string_view(record, length);
    ++copied.records;
    record = next;
  }
  out = copyRun(out, run, record);
  copied.consumed = static_cast<std::size_t>(record - begin);
  copied.produced = static_cast<std::size_t>(out - output);
  return copied;
}

}  // namespace varnok
