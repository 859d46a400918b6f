// The column units and the one rule that cuts a record for them. A unit says
// where columns BEGIN..END lie in a record, in bytes; stripColumns cuts there,
// for every framing of records and every copy: the record loop, the batch
// copy's records taken one by one, and the viewer, which shows what it gives.
// Columns count from 1; the offsets a unit gives count bytes from 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/utf8.hpp"
#include "state/run_state.hpp"

namespace varnok {

// Where columns BEGIN..END lie in a record: the bytes [first, past).
struct ColumnBytes {
  std::size_t first = 0;
  std::size_t past = 0;
};

// Every byte is one column, tabs and control bytes included.
struct ByteColumns {
  // A cut at byte offsets may take part of a UTF-8 character: the copy looks.
  static constexpr bool kCutsMaySplitCharacters = true;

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

// Whether `count` bytes are all ASCII (below 128): the columns there are bytes
// in either unit. Eight bytes at a time.
inline bool allAscii(const char* bytes, std::size_t count) {
  std::uint64_t seen = 0;
  std::size_t at = 0;
  for (; at + 8 <= count; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    seen |= word;
  }
  for (; at < count; ++at) seen |= static_cast<unsigned char>(bytes[at]);
  return (seen & 0x8080808080808080u) == 0;
}

// Every UTF-8 character is one column (from --utf8): a well-formed sequence
// of one to four bytes; each byte that is not part of one is a column by
// itself, and is kept or cut as it is.
struct Utf8Columns {
  static constexpr bool kCutsMaySplitCharacters = false;
  static std::optional<ColumnBytes> find(std::string_view record, ColumnRange columns) {
    const auto* const bytes = reinterpret_cast<const unsigned char*>(record.data());
    const std::size_t size = record.size();
    const auto begin = static_cast<std::size_t>(columns.beginColumn);
    const auto end = static_cast<std::size_t>(columns.endColumn);
    std::size_t at = 0;
    std::size_t first = 0;
    for (std::size_t column = 1; column <= end; ++column) {
      if (at == size) return std::nullopt;
      if (column == begin) first = at;
      at += bytes[at] < 0x80 ? 1 : characterLength(bytes + at, size - at);
    }
    return ColumnBytes{first, at};
  }

  // ASCII counts as bytes do: plain text takes the byte unit's fast path.
  // The test is that for ASCII (allAscii), which a kernel may do its way.
  static constexpr bool kEveryBlockCountsAsBytes = false;
  static constexpr bool kCountsAsBytesWhereAscii = true;
  static bool countsAsBytes(const char* block, std::size_t count) { return allAscii(block, count); }
};

inline bool isContinuationByte(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Whether cutting `record` at the byte offsets [first, past) splits a
// well-formed UTF-8 character: one that begins before an edge and ends after
// it. A byte at an edge that continues no such character is a column of its
// own to either unit: no split. Only a continuation byte at an edge asks for
// the look back to the byte that would begin its character.
inline bool cutSplitsCharacter(std::string_view record, std::size_t first, std::size_t past) {
  const auto* const bytes = reinterpret_cast<const unsigned char*>(record.data());
  for (const std::size_t edge : {first, past}) {
    if (edge >= record.size() || !isContinuationByte(record[edge])) continue;
    for (std::size_t back = 1; back <= 3 && back <= edge; ++back) {
      const std::size_t start = edge - back;
      if (isContinuationByte(record[start])) continue;
      if (start + characterLength(bytes + start, record.size() - start) > edge) return true;
      break;
    }
  }
  return false;
}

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
