/*
 * Walks the input to its end and hands its records to the CutCheck, as batches found in the unread
 * bytes or one at a time where a batch comes back empty. The column unit and the framing are
 * settled before the loop starts, as template arguments. The batches and the single records draw
 * on the same SequentialFile, so each goes on where the other stopped.
 */
#include "processing/check_loop.hpp"

#include "base/signals.hpp"
#include "processing/fixed_length_records.hpp"

namespace varnok {

namespace {

// Records that end at line ends, one by one: the splitter's.
class LineEndRecords {
 public:
  explicit LineEndRecords(SequentialFile& input) : input_(input) {}
  bool atEnd() { return input_.atEnd(); }
  std::string_view next() { return input_.readRecord(); }

 private:
  SequentialFile& input_;
};

template <class Unit, class Records>
void checkAll(SequentialFile& input, CopyRules rules, ColumnRange columns, CutCheck& check,
              Records& records) {
  for (;;) {
    const CheckedBatch batch = checkUsualRecords<Unit>(input.unreadInput(), columns, rules.framing);
    // As often as the copy's loop looks: once a batch, once a record otherwise.
    throwIfSignalled();
    if (batch.walked.records != 0) {
      // The batch was found in bytes still unread: without the skip, the next round would meet the
      // same records again.
      input.skipInput(batch.walked.consumed);
      check.takeBatch(batch);
      continue;
    }
    // An empty batch does not mean the end of the data, which atEnd alone decides. After one
    // record taken singly, the batch gets another try.
    if (records.atEnd()) return;
    check.takeRecord(records.next());
  }
}

template <class Unit>
void checkFramed(SequentialFile& input, CopyRules rules, ColumnRange columns, CutCheck& check) {
  if (rules.framing.recordLength != 0) {
    FixedLengthRecords records(input, static_cast<std::size_t>(rules.framing.recordLength));
    checkAll<Unit>(input, rules, columns, check, records);
  } else {
    LineEndRecords records(input);
    checkAll<Unit>(input, rules, columns, check, records);
  }
}

}  // namespace

void checkRecords(SequentialFile& input, CopyRules rules, ColumnRange columns, CutCheck& check) {
  switch (rules.columnUnit) {
    case ColumnUnit::byte:
      checkFramed<ByteColumns>(input, rules, columns, check);
      return;
    case ColumnUnit::character:
      checkFramed<Utf8Columns>(input, rules, columns, check);
      return;
  }
}

}  // namespace varnok
