/*
 * Cuts a column range out of a record as two views, copying nothing.
 */
#include "processing/processing.hpp"

namespace varnok {

StrippedRecord stripColumns(std::string_view record, ColumnRange columns) {
  const std::size_t end = static_cast<std::size_t>(columns.endColumn);
  if (record.size() < end) return StrippedRecord{record, {}, false};
  const std::size_t begin = static_cast<std::size_t>(columns.beginColumn);
  // Columns 3 to 5 of ABCDEFG leave AB and FG.
  return StrippedRecord{record.substr(0, begin - 1), record.substr(end), true};
}

}  // namespace varnok
