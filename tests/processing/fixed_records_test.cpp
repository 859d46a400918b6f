// The batch copy of fixed-length records: whole records only, as many as the
// output has room for, each cut by the rule, in every build this machine runs.
#include "processing/record_batch.hpp"

#include <gtest/gtest.h>

#include <string>

namespace varnok {
namespace {

// Holds the copy to literal results for each instruction set. Output, records taken and input
// consumed are checked together, since a copy can stop for want of room or of a whole record.
TEST(FixedRecords, CopiesWholeRecordsThatFitAndCutsEach) {
  const std::string input = "abcdefghij0123456789ABCDEFGHIJxyz";  // three records and a piece
  const struct {
    const char* what;
    // Room is needed for the cut record only: columns 3 to 5 leave 7 of 10 bytes, so 16 takes two
    // records (14), not three (21).
    std::size_t room;
    // Columns count from 1, both ends included; an end of 11 is past the 10-byte record, which
    // then stays whole.
    std::int16_t begin, end;
    std::size_t records;
    std::string output;
  } cases[] = {
      {"room for all", 100, 3, 5, 3, "abfghij0156789ABFGHIJ"},
      {"room for two and a bit", 16, 3, 5, 2, "abfghij0156789"},
      {"room for less than one", 6, 3, 5, 0, ""},
      {"not cut, room for one", 15, 3, 11, 1, "abcdefghij"},
      {"not cut, room for all", 30, 3, 11, 3, "abcdefghij0123456789ABCDEFGHIJ"},
      {"cut at the front", 100, 1, 2, 3, "cdefghij23456789CDEFGHIJ"},
      {"cut at the back", 100, 9, 10, 3, "abcdefgh01234567ABCDEFGH"},
      {"cut whole, no room needed", 0, 1, 10, 3, ""},
  };
  for (const auto& c : cases) {
    for (const Instructions build :
         {Instructions::bytewise, Instructions::sse2, Instructions::avx2, Instructions::avx512}) {
      if (!canRun(build)) continue;
      std::string output(100, '?');
      const CopiedBatch copied =
          copyUsualRecords<ByteColumns>(input, output.data(), c.room, ColumnRange{c.begin, c.end},
                                        false, RecordFraming{LineEnds::lf, 10}, build);
      EXPECT_EQ(copied.records, c.records) << c.what;
      EXPECT_EQ(copied.consumed, c.records * 10) << c.what;
      // Stops here on a mismatch, because the next checks use produced as a position in output.
      ASSERT_EQ(copied.produced, c.output.size()) << c.what;
      EXPECT_EQ(output.substr(0, copied.produced), c.output) << c.what;
      EXPECT_EQ(output[copied.produced], '?') << c.what << ": wrote past what it says";
      // The last record is expected uncut. With no records the subtraction would wrap and substr
      // would throw.
      EXPECT_EQ(copied.lastRecord, c.records == 0 ? "" : input.substr((c.records - 1) * 10, 10))
          << c.what;
    }
  }
}

}  // namespace
}  // namespace varnok
