// CSV rows: the writer, and a reader of what it writes.
#include "index/csv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "index/fields.h"
#include "text/numbers.h"
#include "text/rfc3339.h"
#include "text/utf8.h"

namespace tolvanex_cli {
namespace {

// A field with a comma, a quote or a line break is quoted, its quotes doubled.
void AppendCsvField(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// A cell as its field's kind takes it (an empty one is null, or absent);
// false when it cannot be one of that kind. `text` lives as long as `cell`.
bool CsvCell(const std::string& text, bool quoted, const Field& field, Cell& cell) {
  if (text.empty() && !quoted) {
    cell.kind = field.presence == Presence::kAlways ? Cell::Kind::kNull : Cell::Kind::kAbsent;
    return true;
  }
  const char* first = text.data();
  const char* last = text.data() + text.size();
  std::from_chars_result read{};
  switch (field.kind) {
    case Kind::kPath:
    case Kind::kText:
    case Kind::kTime:
    case Kind::kWord:
      cell.kind = Cell::Kind::kText;
      cell.text = text;
      return true;
    case Kind::kWords:
      cell.kind = Cell::Kind::kWords;
      cell.text = text;
      return !quoted;
    case Kind::kInteger:
      cell.kind = Cell::Kind::kInteger;
      read = std::from_chars(first, last, cell.integer);
      return read.ec == std::errc() && read.ptr == last;
    case Kind::kUnsigned:
      cell.kind = Cell::Kind::kUnsigned;
      read = std::from_chars(first, last, cell.unsignedValue);
      return text[0] != '-' && read.ec == std::errc() && read.ptr == last;
    case Kind::kReal:
      cell.kind = Cell::Kind::kReal;
      read = std::from_chars(first, last, cell.real);
      return read.ec == std::errc() && read.ptr == last && std::isfinite(cell.real);
    case Kind::kBoolean:
      cell.kind = Cell::Kind::kBoolean;
      cell.boolean = text == "true";
      return text == "true" || text == "false";
  }
  return false;
}

// The cells of one row (its line end left off), one at a time, unquoted.
class CsvCells {
 public:
  explicit CsvCells(std::string_view row) : row_(row) {}

  // The next cell and whether it was quoted; false when the row holds no
  // more, or the cell is not one this index writes (a quote left open, a
  // quote or a line break in an unquoted cell, text after a closing quote).
  bool Next(std::string& text, bool& quoted) {
    if (done_) return false;
    text.clear();
    quoted = false;
    if (at_ < row_.size() && row_[at_] == '"') {
      quoted = true;
      ++at_;
      for (;;) {
        const std::size_t quote = row_.find('"', at_);
        if (quote == std::string_view::npos) return false;
        text.append(row_, at_, quote - at_);
        at_ = quote + 1;
        if (at_ < row_.size() && row_[at_] == '"') {
          text += '"';
          ++at_;
          continue;
        }
        break;
      }
      if (at_ < row_.size() && row_[at_] != ',') return false;
    } else {
      const std::size_t end = std::min(row_.find(',', at_), row_.size());
      text.assign(row_, at_, end - at_);
      if (text.find_first_of("\"\r\n") != std::string::npos) return false;
      at_ = end;
    }
    if (at_ == row_.size()) {
      done_ = true;
    } else {
      ++at_;  // the comma
    }
    return true;
  }

  // No cell is left after the last one taken.
  bool AtEnd() const { return done_; }

 private:
  std::string_view row_;
  std::size_t at_ = 0;
  bool done_ = false;
};

}  // namespace

std::string CsvHeader() {
  std::string header;
  for (const Field& field : kFields) {
    if (!header.empty()) header += ',';
    header += field.name;
  }
  return header += "\r\n";
}

bool IsCsvHeader(std::string_view row) {
  std::string header = CsvHeader();
  header.resize(header.size() - 2);
  return row == header;
}

bool IsOlderCsvHeader(std::string_view row) {
  // Without the player's tag fields: the fields up to encoderPadding; then
  // all of them but the scan; then all of them.
  std::string first;
  std::string second;
  std::string third;
  bool later = false;
  for (const Field& field : kFields) {
    if (field.name.starts_with("player") || field.name == "coverArt" ||
        field.name == "tagVersions") {
      continue;
    }
    later = later || field.name == "streamProblems";
    if (!later) first.append(first.empty() ? "" : ",").append(field.name);
    if (field.name != "scan") second.append(second.empty() ? "" : ",").append(field.name);
    third.append(third.empty() ? "" : ",").append(field.name);
  }
  return row == first || row == second || row == third;
}

void AppendCsvRow(std::string& line, const IndexRecord& record) {
  bool first = true;
  for (const Field& field : kFields) {
    const Cell cell = CellOf(field, record);
    if (!first) line += ',';
    first = false;
    // A name's bytes are kept as they are; absent, null and a figure no
    // number can hold are all an empty cell.
    if (cell.kind == Cell::Kind::kText) {
      std::string converted;
      AppendCsvField(line, WrittenText(field, cell, converted));
    } else if (cell.kind == Cell::Kind::kWords) {
      line += cell.text;  // words of letters alone
    } else {
      AppendBare(line, cell);
    }
  }
  line += "\r\n";
}

bool ReadCsvRecord(std::string_view row, IndexRecord& record) {
  // The writer ends each row with CR LF; the LF may be left off.
  if (!row.empty() && row.back() == '\n') row.remove_suffix(1);
  if (row.empty() || row.back() != '\r') return false;
  row.remove_suffix(1);
  // Every cell unquoted into a text of this call's own: nothing of one
  // record is left for the next.
  std::array<std::string, kFieldCount> texts;
  std::array<bool, kFieldCount> quoted{};
  CsvCells split(row);
  for (std::size_t k = 0; k < kFieldCount; ++k) {
    if (!split.Next(texts[k], quoted[k])) return false;
  }
  if (!split.AtEnd()) return false;  // a cell too many
  Cells cells{};
  for (std::size_t k = 0; k < kFieldCount; ++k) {
    if (!CsvCell(texts[k], quoted[k], kFields[k], cells[k])) return false;
  }
  if (!ReadCells(cells, record, true)) return false;
  // Only what the writer writes of that record, byte for byte: no quotes
  // it would not write, no number of another form.
  std::string again;
  again.reserve(row.size() + 2);
  AppendCsvRow(again, record);
  return again.size() == row.size() + 2 && std::string_view(again).substr(0, row.size()) == row;
}

bool ReadCsvInput(std::string_view row, std::string& input) {
  CsvCells split(row);
  bool quoted = false;
  // A record has more cells than its input's.
  return split.Next(input, quoted) && !split.AtEnd() && !input.empty();
}

}  // namespace tolvanex_cli
