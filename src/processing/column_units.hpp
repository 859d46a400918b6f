// The column units and the one rule that cuts a record for them. A unit says
// where columns BEGIN..END lie in a record, in bytes; stripColumns cuts there,
// for every framing of records and every copy: the record loop, the batch
// copy's records taken one by one, and the viewer, which shows what it gives.
// Columns count from 1; the offsets a unit gives count bytes from 0.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "state/run_state.hpp"

namespace varnok {

// Where columns BEGIN..END lie in a record: the bytes [first, past).
struct ColumnBytes {
  std::size_t first = 0;
  std::size_t past = 0;
};

// Every byte is one column, tabs and control bytes included.
struct ByteColumns {
  // BEGIN..END in `record`, or nothing where it holds fewer than END columns.
  static std::optional<ColumnBytes> find(std::string_view record, ColumnRange columns) {
    const auto end = static_cast<std::size_t>(columns.endColumn);
    if (record.size() < end) return std::nullopt;
    return ColumnBytes{static_cast<std::size_t>(columns.beginColumn) - 1, end};
  }

  // The quick test that lets the batch copy cut the records ending in a
  // block by their byte offsets alone: whether the columns of the `count`
  // bytes at `block` count as bytes do. Always, for bytes, so the batch never
  // asks.
  static constexpr bool kEveryBlockCountsAsBytes = true;
  static constexpr bool countsAsBytes(const char* /*block*/, std::size_t /*count*/) { return true; }
};

// The record without the columns of the range, as two pieces of it: the bytes
// in front of beginColumn and those behind endColumn. A record that holds
// fewer than endColumn columns is not cut: it is all in `left`.
struct StrippedRecord {
  std::string_view left;
  std::string_view right;
  bool cut = false;
};

template <class Unit>
inline StrippedRecord stripColumns(std::string_view record, ColumnRange columns) {
  const std::optional<ColumnBytes> removed = Unit::find(record, columns);
  if (!removed) return StrippedRecord{record, {}, false};
  return StrippedRecord{record.substr(0, removed->first), record.substr(removed->past), true};
}

}  // namespace varnok
