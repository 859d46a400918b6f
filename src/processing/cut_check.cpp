/*
 * Adds up what a cut does to the records of an input, from single records or from the totals of a
 * batch already walked. Both ways feed the same counts and may alternate, but must follow the
 * input's order: a first record's number comes from the records counted before it.
 */
#include "processing/cut_check.hpp"

namespace varnok {

void CutCheck::takeRecord(std::string_view record) {
  switch (rules_.columnUnit) {
    case ColumnUnit::byte:
      take<ByteColumns>(record);
      return;
    case ColumnUnit::character:
      take<Utf8Columns>(record);
      return;
  }
}

template <class Unit>
void CutCheck::take(std::string_view record) {
  const std::uint64_t number = ++counts_.records;
  // As the copy counts them: a 10 ends no record by default.
  if (rules_.framing.recordLength == 0 && rules_.framing.lineEnds != LineEnds::lf) {
    counts_.lineFeedsAsData += lineFeedsIn(record);
  }
  const StrippedRecord pieces = stripColumns<Unit>(record, columns_);
  // A record kept whole leaves here, its line feeds already counted; everything below concerns cut
  // records.
  if (!pieces.cut) {
    if (counts_.firstKeptWhole == 0) counts_.firstKeptWhole = number;
    return;
  }
  ++counts_.recordsCut;
  // The bytes cut out are [first, past): of 10 bytes with 3 kept left and 5 right, bytes 3 and 4.
  const std::size_t first = pieces.left.size();
  const std::size_t past = record.size() - pieces.right.size();
  const TakenBytes taken =
      controlBytesIn(record.data() + first, past - first, record.data() + record.size());
  // At most one per cut, however many such bytes it takes.
  counts_.cutsTakingTab += taken.tab ? 1 : 0;
  counts_.cutsTakingCarriageReturn += taken.carriageReturn ? 1 : 0;
  counts_.cutsTakingNul += taken.nul ? 1 : 0;
  // Records of fixed length hold any bytes: no lines of text to watch.
  if constexpr (Unit::kCutsMaySplitCharacters) {
    if (rules_.framing.recordLength == 0 && cutSplitsCharacter(record, first, past)) {
      // Tested before it grows, so that only the first split sets the number.
      if (counts_.cutsSplittingCharacters++ == 0) counts_.firstSplittingCharacter = number;
    }
  }
}

void CutCheck::takeBatch(const CheckedBatch& batch) {
  const CopiedBatch& walked = batch.walked;
  // The batch numbers its records from 0, after those counted so far.
  const std::uint64_t before = counts_.records;
  counts_.records += walked.records;
  counts_.recordsCut += batch.recordsCut;
  if (counts_.firstKeptWhole == 0 && batch.firstKeptWhole != kNoRecord) {
    // After 5 records, index 0 in the batch is record 6.
    counts_.firstKeptWhole = before + 1 + batch.firstKeptWhole;
  }
  if (walked.recordsSplittingCharacters != 0) {
    // Must come before the addition below, which would hide that none was found earlier.
    if (counts_.cutsSplittingCharacters == 0) {
      counts_.firstSplittingCharacter = before + 1 + walked.firstSplittingRecord;
    }
    counts_.cutsSplittingCharacters += walked.recordsSplittingCharacters;
  }
  counts_.cutsTakingTab += batch.cutsTakingTab;
  counts_.cutsTakingCarriageReturn += batch.cutsTakingCarriageReturn;
  counts_.cutsTakingNul += batch.cutsTakingNul;
  counts_.lineFeedsAsData += walked.lineFeedsInData;
}

}  // namespace varnok
