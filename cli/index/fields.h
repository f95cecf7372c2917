// The index's one schema: every field of a record in its order, its kind,
// when a record has it, and how its value is taken from a record and put
// back. The CSV header, both writers and both readers are made from
// kFields alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "index/record.h"

namespace tolvanex_cli {

// One field's value in one record. Written: JSON writes each kind as its
// own, CSV as a cell; an absent field is left out of JSON and empty in CSV.
// Read: JSON gives the kind it holds, CSV a text to be taken as the field's.
// Text is a view into the record written, or into the line read; a list
// of words is its words joined by one space, empty for none.
struct Cell {
  enum class Kind { kAbsent, kNull, kText, kInteger, kUnsigned, kReal, kBoolean, kTime, kWords };
  Kind kind = Kind::kAbsent;
  std::string_view text = {};
  std::int64_t integer = 0;  // for a time, its seconds
  std::uint64_t unsignedValue = 0;
  double real = 0;
  bool boolean = false;
  std::uint32_t nanoseconds = 0;
};

// How a field is written and read: a path's bytes (a reader gets them
// back), tag text (UTF-8, or Latin-1 made UTF-8), a number, a boolean, a
// time, one of a few words, or a list of them (a JSON array; in CSV joined
// by one space).
enum class Kind { kPath, kText, kInteger, kUnsigned, kReal, kBoolean, kTime, kWord, kWords };

// When a record has the field: always, once its input was examined, once
// its input was analysed (result 999), or once its input was opened (its
// stream looked for and its tags read, analysed or not).
enum class Presence { kAlways, kExamined, kAnalysed, kOpened };

struct Field {
  std::string_view name;
  Kind kind;
  Presence presence;
  Cell (*write)(const IndexRecord&);
  // Takes the field's cell (of its kind, or null); false when it cannot be.
  bool (*read)(IndexRecord&, const Cell&);
};

inline constexpr std::size_t kFieldCount = 51;
extern const std::array<Field, kFieldCount> kFields;

// A line's cells, one for each field of the table in its order.
using Cells = std::array<Cell, kFieldCount>;

// The cell a record writes for `field`, as its presence has it.
Cell CellOf(const Field& field, const IndexRecord& record);

// Takes the record's fields from `cells` (absent where the line had none):
// false when a field is missing, of the wrong kind or out of its range, or
// fields that go together are not together. With `csv`, an empty cell of a
// report's figure is null, as an empty cell is, and so is one of a stream
// figure where another of the stream's cells is not empty.
bool ReadCells(Cells& cells, IndexRecord& record, bool csv);

// A value that both formats write the same way, bare: a whole number; a
// finite figure as the shortest text that reads back as the same double,
// always with a point or an exponent, so that a column of them has one
// type; a boolean; a time (RFC 3339). False, with nothing written, for
// text, null, absence and a figure no number can hold.
bool AppendBare(std::string& out, const Cell& cell);

// A finite figure as AppendBare writes it, into `text` of kFigureRoom
// bytes: the shortest form, with ".0" where it has no point and no
// exponent. Its length.
inline constexpr std::size_t kFigureRoom = 32;
std::size_t WriteFigure(char* text, double value);

// A text cell's bytes as both formats write them: a path's as they are,
// tag text as UTF-8 (Latin-1, ID3's default, when it is not UTF-8 already,
// made UTF-8 in `converted`).
std::string_view WrittenText(const Field& field, const Cell& cell, std::string& converted);

}  // namespace tolvanex_cli
