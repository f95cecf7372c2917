// CSV rows: the writer, and a reader of what it writes.
#include "index/csv.h"

#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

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

// A CSV cell as its field's kind takes it; an empty cell is null or absent.
bool CsvCell(const std::string& text, bool quoted, Kind kind, Presence presence, Cell& cell) {
  if (text.empty() && !quoted) {
    cell.kind = presence == Presence::kAlways ? Cell::Kind::kNull : Cell::Kind::kAbsent;
    return true;
  }
  const char* first = text.data();
  const char* last = text.data() + text.size();
  switch (kind) {
    case Kind::kPath:
    case Kind::kText:
    case Kind::kTime:
    case Kind::kWord:
      cell.kind = Cell::Kind::kText;
      cell.text = text;
      return true;
    case Kind::kInteger:
      cell.kind = Cell::Kind::kInteger;
      return std::from_chars(first, last, cell.integer).ptr == last;
    case Kind::kUnsigned:
      cell.kind = Cell::Kind::kUnsigned;
      return text[0] != '-' && std::from_chars(first, last, cell.unsignedValue).ptr == last;
    case Kind::kReal:
      cell.kind = Cell::Kind::kReal;
      return text.find_first_of(".e") != std::string::npos &&
             std::from_chars(first, last, cell.real).ptr == last && std::isfinite(cell.real);
    case Kind::kBoolean:
      cell.kind = Cell::Kind::kBoolean;
      cell.boolean = text == "true";
      return text == "true" || text == "false";
  }
  return false;
}

// The cells of one CSV row, its line end left off; false when it is not one.
// The cells of a CSV row, unquoted, each with whether it was quoted, in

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
        if (at_ >= row_.size()) return false;
        if (row_[at_] == '"') {
          if (at_ + 1 < row_.size() && row_[at_ + 1] == '"') {
            text += '"';
            at_ += 2;
            continue;
          }
          ++at_;
          break;
        }
        text += row_[at_++];
      }
      if (at_ < row_.size() && row_[at_] != ',') return false;
    } else {
      const std::size_t end = row_.find(',', at_);
      text.assign(row_.substr(at_, end == std::string_view::npos ? row_.size() - at_ : end - at_));
      if (text.find_first_of("\"\r\n") != std::string::npos) return false;
      at_ = end == std::string_view::npos ? row_.size() : end;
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

// The cells of a row in the first `count` of `cells`; the strings of a
// call before are reused. False when the row is not one this index writes.
bool SplitCsvRow(std::string_view row, std::vector<std::pair<std::string, bool>>& cells,
                 std::size_t& count) {
  count = 0;
  CsvCells split(row);
  while (!split.AtEnd()) {
    if (count == cells.size()) cells.emplace_back();
    auto& [text, quoted] = cells[count++];
    if (!split.Next(text, quoted)) return false;
  }
  return true;
}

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
    } else {
      AppendBare(line, cell);
    }
  }
  line += "\r\n";
}

std::size_t CsvRowLength(std::string_view text) {
  bool quoted = false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '"') quoted = !quoted;
    if (!quoted && text[k] == '\n') return k + 1;
  }
  return 0;
}

bool ReadCsvRecord(std::string_view row, IndexRecord& record) {
  if (!row.empty() && row.back() == '\n') row.remove_suffix(1);
  if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
  // The cells of a call before, reused: an update reads many records.
  thread_local std::vector<std::pair<std::string, bool>> texts;
  thread_local std::vector<Cell> cells(kFields.size());
  std::size_t count = 0;
  if (!SplitCsvRow(row, texts, count) || count != kFields.size()) return false;
  for (std::size_t k = 0; k < kFields.size(); ++k) {
    if (!CsvCell(texts[k].first, texts[k].second, kFields[k].kind, kFields[k].presence, cells[k])) {
      return false;
    }
  }
  return ReadCells(cells, record, true);
}

bool ReadCsvInput(std::string_view row, std::string& input) {
  CsvCells split(row);
  bool quoted = false;
  // A record has more cells than its input's.
  return split.Next(input, quoted) && !split.AtEnd() && !input.empty();
}

}  // namespace tolvanex_cli
