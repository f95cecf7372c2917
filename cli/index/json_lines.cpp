// JSON Lines records: the writer, and a reader of what it writes.
#include "index/json_lines.h"

#include <charconv>
#include <cmath>
#include <forward_list>

#include "index/fields.h"
#include "platform/paths.h"
#include "text/json.h"
#include "text/utf8.h"

namespace tolvanex_cli {
namespace {

// The value as JSON writes it: a path with its bytes kept, a text, a time
// as a string, a figure no JSON number can hold as null.
void AppendValue(std::string& out, const Field& field, const Cell& cell) {
  if (cell.kind == Cell::Kind::kText) {
    if (field.kind == Kind::kPath) {
      AppendJsonPath(out, cell.text, kPathsAreUtf16);
    } else {
      std::string converted;
      AppendJsonString(out, WrittenText(field, cell, converted));
    }
  } else if (cell.kind == Cell::Kind::kWords) {
    // Words of letters alone: each quoted as it is.
    out += '[';
    std::string_view words = cell.text;
    while (!words.empty()) {
      const std::size_t space = words.find(' ');
      out += '"';
      out += words.substr(0, space);
      out += '"';
      if (space == std::string_view::npos) break;
      out += ',';
      words.remove_prefix(space + 1);
    }
    out += ']';
  } else if (cell.kind == Cell::Kind::kTime) {
    out += '"';
    AppendBare(out, cell);
    out += '"';
  } else if (!AppendBare(out, cell)) {
    out += "null";
  }
}

// A flat JSON object of this index's fields as the writer writes it: no
// space anywhere, the fields in the table's order. Its values are checked
// for their kind here, for their ranges when the record is taken from its
// cells, and for their form by writing the record again.
class JsonReader {
 public:
  explicit JsonReader(std::string_view line) : s_(line) {}

  // The first field's string, when it is the input.
  bool ReadInput(std::string& input) {
    std::string_view value;
    if (!Word("{\"input\":") || !String(value)) return false;
    input.assign(value);
    return true;
  }

  bool Read(Cells& cells) {
    std::size_t expected = 0;  // fields come in the table's order
    if (!Take('{')) return false;
    if (Take('}')) return at_ == s_.size();
    for (;;) {
      std::string_view name;
      if (!String(name)) return false;
      std::size_t k = expected;
      while (k < kFields.size() && kFields[k].name != name) ++k;
      if (k == kFields.size()) return false;  // unknown, repeated or out of order
      expected = k + 1;
      if (!Take(':') || !Value(cells[k])) return false;
      if (Take('}')) return at_ == s_.size();
      if (!Take(',')) return false;
    }
  }

 private:
  bool Take(char c) {
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word) {
    if (s_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool Value(Cell& cell) {
    if (at_ >= s_.size()) return false;
    const char c = s_[at_];
    if (c == '"') {
      cell.kind = Cell::Kind::kText;
      return String(cell.text);
    }
    if (c == '[') return Words(cell);
    if (Word("null")) {
      cell.kind = Cell::Kind::kNull;
    } else if (Word("true") || Word("false")) {
      cell.kind = Cell::Kind::kBoolean;
      cell.boolean = c == 't';
    } else {
      return Number(cell);
    }
    return true;
  }

  // An array of strings, as the words joined by one space; a word with a
  // space in it is none of this index's.
  bool Words(Cell& cell) {
    cell.kind = Cell::Kind::kWords;
    ++at_;
    if (Take(']')) {
      cell.text = {};
      return true;
    }
    std::string& joined = decoded_.emplace_front();
    for (;;) {
      std::string_view word;
      if (!String(word) || word.empty() || word.find(' ') != std::string_view::npos) return false;
      if (!joined.empty()) joined += ' ';
      joined += word;
      if (Take(']')) break;
      if (!Take(',')) return false;
    }
    cell.text = joined;
    return true;
  }

  // A JSON number: a whole one as an integer, one with a point or an
  // exponent as a finite double; any that does not fit is no number.
  bool Number(Cell& cell) {
    const std::size_t start = at_;
    while (at_ < s_.size() &&
           ((s_[at_] >= '0' && s_[at_] <= '9') || s_[at_] == '.' || s_[at_] == 'e' ||
            s_[at_] == 'E' || s_[at_] == '+' || s_[at_] == '-')) {
      ++at_;
    }
    const std::string_view token = s_.substr(start, at_ - start);
    if (token.empty()) return false;
    const char* first = token.data();
    const char* last = token.data() + token.size();
    std::from_chars_result read{};
    if (token.find_first_of(".eE") == std::string_view::npos) {
      if (token[0] == '-') {
        cell.kind = Cell::Kind::kInteger;
        read = std::from_chars(first, last, cell.integer);
      } else {
        cell.kind = Cell::Kind::kUnsigned;
        read = std::from_chars(first, last, cell.unsignedValue);
      }
      return read.ec == std::errc() && read.ptr == last;
    }
    cell.kind = Cell::Kind::kReal;
    read = std::from_chars(first, last, cell.real);
    return read.ec == std::errc() && read.ptr == last && std::isfinite(cell.real);
  }

  bool Hex4(unsigned& unit) {
    if (s_.size() - at_ < 4) return false;
    unit = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = s_[at_++];
      unit <<= 4;
      if (h >= '0' && h <= '9') {
        unit |= static_cast<unsigned>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        unit |= static_cast<unsigned>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        unit |= static_cast<unsigned>(h - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  // A string's bytes, in place where it has no escapes, else decoded into a
  // buffer of this reader's own. \udc80..\udcff alone is the byte a POSIX
  // name held (surrogateescape); any other lone surrogate, a Windows name's
  // unit.
  bool String(std::string_view& view) {
    if (!Take('"')) return false;
    const std::size_t start = at_;
    std::size_t end = start;
    while (end < s_.size() && s_[end] != '"' && s_[end] != '\\' &&
           static_cast<unsigned char>(s_[end]) >= 0x20) {
      ++end;
    }
    if (end < s_.size() && s_[end] == '"') {
      view = s_.substr(start, end - start);
      at_ = end + 1;
      return true;
    }
    std::string& out = decoded_.emplace_front();
    if (!Escaped(out)) return false;
    view = out;
    return true;
  }

  bool Escaped(std::string& out) {
    for (;;) {
      // A run of plain bytes at once.
      std::size_t plain = at_;
      while (plain < s_.size() && s_[plain] != '"' && s_[plain] != '\\' &&
             static_cast<unsigned char>(s_[plain]) >= 0x20) {
        ++plain;
      }
      out.append(s_, at_, plain - at_);
      at_ = plain;
      if (at_ >= s_.size()) return false;
      const char c = s_[at_++];
      if (c == '"') return true;
      if (c != '\\') return false;  // a control byte
      if (at_ >= s_.size()) return false;
      const char e = s_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned unit = 0;
          if (!Hex4(unit)) return false;
          if (unit >= 0xD800 && unit <= 0xDBFF && s_.substr(at_, 2) == "\\u") {
            const std::size_t back = at_;
            at_ += 2;
            unsigned low = 0;
            if (Hex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
              AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
              break;
            }
            at_ = back;
          }
          if (!kPathsAreUtf16 && unit >= 0xDC80 && unit <= 0xDCFF) {
            out += static_cast<char>(static_cast<unsigned char>(unit & 0xFF));
          } else {
            AppendUtf8(out, unit);
          }
          break;
        }
        default:
          return false;
      }
    }
  }

  std::string_view s_;
  std::size_t at_ = 0;
  std::forward_list<std::string> decoded_;  // strings with escapes, where views of them stay valid
};

}  // namespace

void AppendJsonLine(std::string& line, const IndexRecord& record) {
  line += '{';
  bool first = true;
  for (const Field& field : kFields) {
    const Cell cell = CellOf(field, record);
    if (cell.kind == Cell::Kind::kAbsent) continue;
    if (!first) line += ',';
    first = false;
    // The names need no escaping.
    line += '"';
    line += field.name;
    line += "\":";
    AppendValue(line, field, cell);
  }
  line += "}\n";
}

bool ReadJsonRecord(std::string_view line, IndexRecord& record) {
  Cells cells{};
  if (!JsonReader(line).Read(cells) || !ReadCells(cells, record, false)) return false;
  // Only what the writer writes of that record, byte for byte: no number
  // of another form (044100, 1e2, -0 for 0), no escape it does not use.
  std::string again;
  again.reserve(line.size() + 1);
  AppendJsonLine(again, record);
  return again.size() == line.size() + 1 && std::string_view(again).substr(0, line.size()) == line;
}

bool ReadJsonInput(std::string_view line, std::string& input) {
  return JsonReader(line).ReadInput(input) && !input.empty();
}

}  // namespace tolvanex_cli
