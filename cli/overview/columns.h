// The page's table: one column for each cell of a row. The rows are JSON
// arrays in this order; the page carries the columns' names, and its script
// finds each cell by its column's name, never by its place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "index/record.h"

namespace tolvanex_cli {

// The tags as a player shows them, as the page shows them; all empty when
// they were not read.
struct ShownTags {
  std::string title;
  std::string artist;
  std::string album;
  std::string albumArtist;
  std::string year;
  std::string track;
  std::string disc;
  std::string genre;
  std::string comment;
};

// What a row's cells are made from: the record, and its texts as the page
// shows them.
struct RowFacts {
  const IndexRecord& record;
  std::string_view name;  // the input
  std::string_view tip;   // the input spelt out, when it showed replaced
  std::string_view why;   // a failure's reason; empty for a record analysed
  const ShownTags& tags;
  std::string_view encoder;
  std::uint8_t mode;  // of kBitrateModes
};

struct Column {
  std::string_view name;
  // A failure's cell, where it has none of its own: a number's is null, a
  // text's is "".
  enum class ForFailure { kOwn, kNull, kEmptyText } forFailure;
  void (*write)(std::string& out, const RowFacts& facts);
};

inline constexpr std::size_t kColumnCount = 26;
extern const std::array<Column, kColumnCount> kColumns;

// The columns' names as a JSON array, for the page's script.
std::string ColumnNamesJson();

}  // namespace tolvanex_cli
