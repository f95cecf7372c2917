// JSON Lines records: the writer, and a reader of what it writes.
#include "index/json_lines.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <forward_list>
#include <initializer_list>

#include "index/fields.h"
#include "platform/paths.h"
#include "text/json.h"
#include "text/rfc3339.h"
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

// Where the run of bytes from `at` that a JSON string holds as they are
// ends: at a quote, a backslash or a control byte, or at the end. Eight
// bytes at a time where none of them is one. With `ascii`, also whether
// the run's bytes are all ASCII.
std::size_t PlainEnd(std::string_view s, std::size_t at, bool* ascii = nullptr) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  // A byte of `x` that is zero: its high bit set in the result (exact for
  // the lowest such byte, which is the one looked for first).
  const auto zeroByte = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
  std::uint64_t high = 0;  // the run's bytes, or-ed
  while (s.size() - at >= 8) {
    std::uint64_t eight = 0;
    std::memcpy(&eight, s.data() + at, 8);
    // Bytes below 0x20 have none of the bits 0xE0; 0x80 and above are plain.
    const std::uint64_t control = zeroByte(eight & 0xE0E0E0E0E0E0E0E0u);
    const std::uint64_t special =
        zeroByte(eight ^ (kOnes * '"')) | zeroByte(eight ^ (kOnes * '\\'));
    // The lowest flagged byte is the first one that ends the run.
    if ((control | special) != 0) {
      const auto bytes = static_cast<unsigned>(std::countr_zero(control | special) / 8);
      if (ascii != nullptr) {
        // The bytes of the run in this word: those below the flagged one.
        high |= eight & ((std::uint64_t{1} << (8 * bytes)) - 1);
        *ascii = (high & kHighs) == 0;
      }
      return at + bytes;
    }
    high |= eight;
    at += 8;
  }
  while (at < s.size() && s[at] != '"' && s[at] != '\\' &&
         static_cast<unsigned char>(s[at]) >= 0x20) {
    high |= static_cast<unsigned char>(s[at]);
    ++at;
  }
  if (ascii != nullptr) *ascii = (high & kHighs) == 0;
  return at;
}

// The `n` bytes at `a` and at `b` alike, n at most 16, compared in words
// that may overlap: no loop, no call.
bool SameShort(const char* a, const char* b, std::size_t n) {
  const auto word = [](const char* p, auto value) {
    std::memcpy(&value, p, sizeof value);
    return value;
  };
  if (n >= 8) {
    return word(a, std::uint64_t{}) == word(b, std::uint64_t{}) &&
           word(a + n - 8, std::uint64_t{}) == word(b + n - 8, std::uint64_t{});
  }
  if (n >= 4) {
    return word(a, std::uint32_t{}) == word(b, std::uint32_t{}) &&
           word(a + n - 4, std::uint32_t{}) == word(b + n - 4, std::uint32_t{});
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

// Runs of bytes compared, short ones in place, where a call to memcmp would
// cost more than the comparing.
bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.size() > 16) return a == b;
  return SameShort(a.data(), b.data(), a.size());
}

// Whether `text` starts with `start`, sixteen bytes at a time.
bool SameStart(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  std::size_t k = 0;
  for (; start.size() - k > 16; k += 16) {
    if (!SameShort(text.data() + k, start.data() + k, 16)) return false;
  }
  return SameShort(text.data() + k, start.data() + k, start.size() - k);
}

// Each field's name as the line has it before its value: "name":
const std::array<std::string, kFieldCount>& QuotedNames() {
  static const std::array<std::string, kFieldCount> names = [] {
    std::array<std::string, kFieldCount> all;
    for (std::size_t k = 0; k < kFieldCount; ++k) {
      all[k].append(1, '"').append(kFields[k].name).append("\":");
    }
    return all;
  }();
  return names;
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

  // Field k of a line that has every field, its strings without escapes:
  // its name after `{` or `,`, then its value, whose bytes are `token`.
  bool Next(std::size_t k, Cell& cell, std::string_view& token) {
    return Name(k) && Token(cell, token);
  }
  // Field k's name after `{` or `,`.
  bool Name(std::size_t k) {
    plain_ = true;
    if (!Take(k == 0 ? '{' : ',')) return false;
    const std::string& name = names_[k];
    if (!SameStart(s_.substr(at_), name)) return false;
    at_ += name.size();
    return true;
  }
  // A value, whose bytes are `token`.
  bool Token(Cell& cell, std::string_view& token) {
    const std::size_t start = at_;
    if (!Value(cell)) return false;
    token = s_.substr(start, at_ - start);
    return true;
  }
  bool Ends() { return Take('}') && at_ == s_.size(); }

  // The same as Read, for a line whose strings have no escapes, as most
  // lines are: no string is copied, and each value's bytes are kept in
  // `values` to compare with what the writer writes. False where the line
  // is not of that form, which says nothing of whether it is a record.
  bool ReadPlain(Cells& cells, std::array<std::string_view, kFieldCount>& values) {
    plain_ = true;
    const std::array<std::string, kFieldCount>& names = names_;
    std::size_t expected = 0;
    if (!Take('{')) return false;
    if (Take('}')) return at_ == s_.size();
    for (;;) {
      // No name is another's with its quote: the first that the line has
      // here is the name there.
      std::size_t k = expected;
      while (k < kFields.size() && !SameStart(s_.substr(at_), names[k])) ++k;
      if (k == kFields.size()) return false;
      expected = k + 1;
      at_ += names[k].size();
      const std::size_t start = at_;
      if (!Value(cells[k])) return false;
      values[k] = s_.substr(start, at_ - start);
      if (Take('}')) return at_ == s_.size();
      if (!Take(',')) return false;
    }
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
    if (c == 'n' || c == 't' || c == 'f') {
      if (Literal("null", 4)) {
        cell.kind = Cell::Kind::kNull;
      } else if (Literal("true", 4) || Literal("false", 5)) {
        cell.kind = Cell::Kind::kBoolean;
        cell.boolean = c == 't';
      } else {
        return false;
      }
      return true;
    }
    return Number(cell);
  }

  // A word of a known length, compared in place.
  bool Literal(const char* word, std::size_t length) {
    if (s_.size() - at_ < length || std::memcmp(s_.data() + at_, word, length) != 0) return false;
    at_ += length;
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
    if (plain_) return PlainWords(cell);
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

  // The same words joined in the reader's own fixed room: no list of this
  // index's words fills it.
  bool PlainWords(Cell& cell) {
    const std::size_t start = wordsUsed_;
    for (;;) {
      std::string_view word;
      if (!String(word) || word.empty() || word.find(' ') != std::string_view::npos) return false;
      const std::size_t space = wordsUsed_ > start ? 1 : 0;
      if (words_.size() - wordsUsed_ < word.size() + space) return false;
      if (space == 1) words_[wordsUsed_++] = ' ';
      word.copy(words_.data() + wordsUsed_, word.size());
      wordsUsed_ += word.size();
      if (Take(']')) break;
      if (!Take(',')) return false;
    }
    cell.text = std::string_view(words_.data() + start, wordsUsed_ - start);
    return true;
  }

  // A JSON number: a whole one as an integer, one with a point or an
  // exponent as a finite double; any that does not fit is no number.
  bool Number(Cell& cell) {
    const std::size_t start = at_;
    // Most numbers are a few digits and nothing else, read in one pass.
    std::uint64_t digits = 0;
    while (at_ < s_.size() && at_ - start < 19 && s_[at_] >= '0' && s_[at_] <= '9') {
      digits = digits * 10 + static_cast<std::uint64_t>(s_[at_++] - '0');
    }
    if (at_ > start && !(at_ < s_.size() && IsNumberByte(s_[at_]))) {
      cell.kind = Cell::Kind::kUnsigned;
      cell.unsignedValue = digits;
      return true;
    }
    // The rest of the token, after the digits.
    bool whole = true;  // no point and no exponent
    for (; at_ < s_.size(); ++at_) {
      const char c = s_[at_];
      if (c == '.' || c == 'e' || c == 'E') {
        whole = false;
      } else if (!IsNumberByte(c)) {
        break;
      }
    }
    const std::string_view token = s_.substr(start, at_ - start);
    if (token.empty()) return false;
    const char* first = token.data();
    const char* last = token.data() + token.size();
    std::from_chars_result read{};
    if (whole) {
      // Digits alone were read above; the rest is read the long way.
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

  // A byte a JSON number's token may hold.
  static bool IsNumberByte(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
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
    const std::size_t end = PlainEnd(s_, start);
    if (end < s_.size() && s_[end] == '"') {
      view = s_.substr(start, end - start);
      at_ = end + 1;
      return true;
    }
    if (plain_) return false;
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
  const std::array<std::string, kFieldCount>& names_ = QuotedNames();
  std::size_t at_ = 0;
  std::forward_list<std::string> decoded_;  // strings with escapes, where views of them stay valid
  bool plain_ = false;                      // strings with escapes are not read
  std::array<char, 512> words_;             // the lists of words of a plain line
  std::size_t wordsUsed_ = 0;
};

// A value read from a line without escapes, compared with what the writer
// writes of `cell`. A text by its bytes: the writer writes well-formed
// UTF-8 without quotes, backslashes or control bytes as it is, and escapes
// anything else (a path's other bytes, too), which a plain value has not.
// Anything else by the writer's bytes.
bool WrittenAs(const Field& field, const Cell& cell, std::string_view value, std::string& scratch) {
  if (cell.kind == Cell::Kind::kText) {
    if (value.size() < 2 || value.front() != '"') return false;
    const std::string_view text = value.substr(1, value.size() - 2);
    // Tag text is UTF-8 once written (Latin-1 made UTF-8); a path, as it is.
    const std::string_view written = WrittenText(field, cell, scratch);
    return SameBytes(written, text) && (field.kind != Kind::kPath || IsUtf8(text));
  }
  scratch.clear();
  AppendValue(scratch, field, cell);
  return SameBytes(scratch, value);
}

// An integer as the writer writes it: no sign but a minus, no leading
// zero, no -0.
bool WrittenInteger(std::string_view token) {
  std::string_view digits = token;
  if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
  if (digits.empty() || (digits.front() == '0' && token.size() > 1)) return false;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// What the writer writes of `written`, held to the value `read` from the
// bytes `token` of a line without escapes: a whole number, a boolean or
// null by its value and the form of its bytes, which then are the ones the
// writer writes; a time by its reader, which takes only what the writer
// writes; a path by its bytes being UTF-8, as the reader gave the record
// those bytes; a figure by its shortest form; anything else as WrittenAs
// holds it.
bool SameAsWritten(const Field& field, const Cell& written, const Cell& read,
                   std::string_view token, std::string& scratch) {
  switch (written.kind) {
    case Cell::Kind::kNull:
      return read.kind == Cell::Kind::kNull;
    case Cell::Kind::kBoolean:
      return read.kind == Cell::Kind::kBoolean && read.boolean == written.boolean;
    case Cell::Kind::kUnsigned:
      return read.kind == Cell::Kind::kUnsigned && read.unsignedValue == written.unsignedValue &&
             WrittenInteger(token);
    case Cell::Kind::kInteger:
      if (written.integer < 0) {
        return read.kind == Cell::Kind::kInteger && read.integer == written.integer &&
               WrittenInteger(token);
      }
      return read.kind == Cell::Kind::kUnsigned &&
             read.unsignedValue == static_cast<std::uint64_t>(written.integer) &&
             WrittenInteger(token);
    case Cell::Kind::kWords:
      // Read only as the writer writes a list: the same words, the same bytes.
      return read.kind == Cell::Kind::kWords && SameBytes(read.text, written.text);
    case Cell::Kind::kTime:
      // Its reader took the string only as the writer writes that time.
      return read.kind == Cell::Kind::kText;
    case Cell::Kind::kReal: {
      if (!std::isfinite(written.real)) return token == "null";
      char text[kFigureRoom];
      return SameBytes(token, std::string_view(text, WriteFigure(text, written.real)));
    }
    case Cell::Kind::kText:
      if (field.kind == Kind::kPath) {
        return read.kind == Cell::Kind::kText && SameBytes(read.text, written.text) &&
               IsUtf8(read.text);
      }
      return WrittenAs(field, written, token, scratch);
    case Cell::Kind::kAbsent:
    default:
      return false;
  }
}

// ReadJsonRecord for a line without escapes: the record from its cells,
// then each field the record writes held to the line's bytes for it, and
// none written that the line has not.
enum class Plain { kRecord, kNot, kAsk };
Plain ReadPlainRecord(std::string_view line, IndexRecord& record) {
  Cells cells{};
  std::array<std::string_view, kFieldCount> values;
  JsonReader reader(line);  // holds the lists of words the cells view
  if (!reader.ReadPlain(cells, values)) return Plain::kAsk;
  if (!ReadCells(cells, record, false)) return Plain::kNot;
  std::string scratch;
  for (std::size_t k = 0; k < kFields.size(); ++k) {
    const Cell written = CellOf(kFields[k], record);
    const bool had = cells[k].kind != Cell::Kind::kAbsent;
    if ((written.kind != Cell::Kind::kAbsent) != had) return Plain::kNot;
    if (had && !WrittenAs(kFields[k], written, values[k], scratch)) return Plain::kNot;
  }
  return Plain::kRecord;
}

// The check of an analysed input's line without escapes at once: each
// field's value held to the form its writer gives it, in the table's
// order, no value taken into a record, only what decides the carrying
// kept. A rarer form (a tag of Latin-1 letters, a whole number of ten
// digits where the field's own may have them, or of twenty) is left to the
// check field by field.
struct FieldForm {
  std::string_view name;
  std::size_t most = 0;  // a text's most bytes
};

using tolvanex::EncoderFigures;
using tolvanex::SampledFigures;
constexpr std::size_t kPlayerMost = tolvanex::kPlayerTagTextSize - 1;

// Every field of the table, in its order: the check is usable only where
// these are the table's names.
constexpr FieldForm kForms[] = {
    {"input"},
    {"report"},
    {"result"},
    {"error"},
    {"fileSize"},
    {"modified"},
    {"id3v1"},
    {"id3v2"},
    {"title", sizeof(SampledFigures::title) - 1},
    {"artist", sizeof(SampledFigures::artist) - 1},
    {"album", sizeof(SampledFigures::album) - 1},
    {"year", sizeof(SampledFigures::year) - 1},
    {"genre", sizeof(SampledFigures::genre) - 1},
    {"playerTitle", kPlayerMost},
    {"playerArtist", kPlayerMost},
    {"playerAlbum", kPlayerMost},
    {"playerAlbumArtist", kPlayerMost},
    {"playerYear", kPlayerMost},
    {"playerTrack", kPlayerMost},
    {"playerDisc", kPlayerMost},
    {"playerGenre", kPlayerMost},
    {"playerComment", kPlayerMost},
    {"coverArt"},
    {"tagVersions"},
    {"sampleRate"},
    {"channels"},
    {"averageBitrate"},
    {"minimumBitrate"},
    {"maximumBitrate"},
    {"vbr"},
    {"durationSeconds"},
    {"totalFrames"},
    {"totalSamples"},
    {"fileBitrate"},
    {"dataRate"},
    {"streamHeader"},
    {"encoder", sizeof(EncoderFigures::encoder) - 1},
    {"bitrateMode"},
    {"streamFrames"},
    {"streamSamples"},
    {"streamDurationSeconds"},
    {"streamBitrate"},
    {"durationExact"},
    {"encoderDelay"},
    {"encoderPadding"},
    {"streamProblems"},
    {"scan"},
    {"streamSampleRate"},
    {"streamChannels"},
    {"streamVersion"},
    {"streamLayer"},
};
static_assert(std::size(kForms) == kFieldCount);

// The words of a set, each a bit below the number of sets: any of them, in
// their order, is a list the writer writes.
template <typename Names>
constexpr bool BitsInOrder(const Names& names) {
  std::uint32_t bit = 1;
  for (const auto& name : names) {
    if (static_cast<std::uint32_t>(name.bit) != bit) return false;
    bit <<= 1;
  }
  return true;
}
static_assert(BitsInOrder(tolvanex::kTagVersionNames) &&
              BitsInOrder(tolvanex::kStreamProblemNames));

// The forms, and each name as the line has it with the byte before it:
// usable only where they are the table's, field for field.
struct Forms {
  bool usable = true;
  std::array<std::string, kFieldCount> leads;
};
const Forms& TheForms() {
  static const Forms forms = [] {
    Forms all;
    for (std::size_t k = 0; k < kFieldCount; ++k) {
      all.usable = all.usable && kForms[k].name == kFields[k].name;
      all.leads[k].append(1, k == 0 ? '{' : ',').append(QuotedNames()[k]);
    }
    return all;
  }();
  return forms;
}

// The bytes a JSON number's token may hold.
constexpr std::array<bool, 256> kNumberBytes = [] {
  std::array<bool, 256> bytes{};
  for (const char c : std::string_view("0123456789.eE+-"))
    bytes[static_cast<unsigned char>(c)] = true;
  return bytes;
}();

// A line's bytes gone through from the start, each value held to a form.
class AtOnce {
 public:
  explicit AtOnce(std::string_view line) : s_(line) {}

  bool Lead(const std::string& lead) {
    // Every value has a byte after it, `,` or `}`.
    if (s_.size() - at_ <= lead.size() || !SameStart(s_.substr(at_), lead)) return false;
    at_ += lead.size();
    return true;
  }
  bool Ends() const { return s_.size() - at_ == 1 && s_[at_] == '}'; }

  bool Word(std::string_view word) {
    if (s_.size() - at_ < word.size() || !SameShort(s_.data() + at_, word.data(), word.size())) {
      return false;
    }
    at_ += word.size();
    return true;
  }
  bool Null() { return Word("null"); }
  bool IsNull() const { return at_ < s_.size() && s_[at_] == 'n'; }
  bool Boolean(bool& value) {
    value = at_ < s_.size() && s_[at_] == 't';
    return value ? Word("true") : Word("false");
  }

  // A string without escapes; its bytes, and whether they are all ASCII.
  bool Text(std::string_view& text, bool* ascii = nullptr) {
    if (at_ == s_.size() || s_[at_] != '"') return false;
    const std::size_t end = PlainEnd(s_, at_ + 1, ascii);
    if (end == s_.size() || s_[end] != '"') return false;
    text = s_.substr(at_ + 1, end - at_ - 1);
    at_ = end + 1;
    return true;
  }
  // A text the writer writes as it is: not empty, UTF-8, at most `most` bytes.
  bool Utf8Text(std::string_view& text, std::size_t most) {
    bool ascii = false;
    return Text(text, &ascii) && !text.empty() && text.size() <= most && (ascii || IsUtf8(text));
  }

  // Digits as the writer writes a whole number, at most `most` of them: no
  // leading zero, nothing after them that a number has.
  bool Digits(std::uint64_t& value, std::size_t most) {
    // Held in locals: a store to a member could be any byte read.
    const char* const start = s_.data() + at_;
    const char* const end = start + std::min(most, s_.size() - at_);
    const char* p = start;
    std::uint64_t number = 0;
    for (; p < end && static_cast<unsigned char>(*p - '0') <= 9; ++p) {
      number = number * 10 + static_cast<std::uint64_t>(*p - '0');
    }
    const auto n = static_cast<std::size_t>(p - start);
    at_ += n;
    value = number;
    return n > 0 && (*start != '0' || n == 1) && at_ < s_.size() && !IsNumberByte(s_[at_]);
  }
  bool Integer() {
    std::uint64_t value = 0;
    // No -0.
    if (at_ < s_.size() && s_[at_] == '-')
      return ++at_ < s_.size() && s_[at_] != '0' && Digits(value, 9);
    return Digits(value, 9);
  }
  // A finite figure as the writer writes its double: its shortest form.
  bool Figure() {
    std::size_t end = at_;
    while (end < s_.size() && IsNumberByte(s_[end])) ++end;
    const std::string_view token = s_.substr(at_, end - at_);
    at_ = end;
    double value = 0;
    const std::from_chars_result read =
        std::from_chars(token.data(), token.data() + token.size(), value);
    if (read.ec != std::errc() || read.ptr != token.data() + token.size() ||
        !std::isfinite(value)) {
      return false;
    }
    char text[kFigureRoom];
    return SameBytes(token, std::string_view(text, WriteFigure(text, value)));
  }
  bool FigureOrNull() { return IsNull() ? Null() : Figure(); }
  bool OneOf(std::initializer_list<std::string_view> words) {
    std::string_view text;
    if (!Text(text)) return false;
    return std::find(words.begin(), words.end(), text) != words.end();
  }
  // A list of the words of `names`, each once and in their order.
  template <typename Names>
  bool Words(const Names& names) {
    if (!Word("[")) return false;
    if (Word("]")) return true;
    std::size_t next = 0;
    for (;;) {
      std::string_view word;
      if (!Text(word)) return false;
      while (next < std::size(names) && word != names[next].word) ++next;
      if (next++ == std::size(names)) return false;
      if (Word("]")) return true;
      if (!Word(",")) return false;
    }
  }

  // The table's first six fields: input, report, result, error, fileSize,
  // modified. The input, the report's presence, the size and the time in
  // `facts` (the input a view into the line); with `paths`, the two paths
  // held to the writer's form too.
  bool Head(const Forms& forms, CarryFacts& facts, bool paths) {
    std::string_view text;
    const auto path = [&](std::string_view& bytes) {
      return paths ? Utf8Text(bytes, s_.size()) : Text(bytes);
    };
    if (!Lead(forms.leads[0]) || !path(facts.input) || !Lead(forms.leads[1])) return false;
    facts.hasReport = !IsNull();
    return (facts.hasReport ? path(text) : Null()) && Lead(forms.leads[2]) && Word("999") &&
           Lead(forms.leads[3]) && Null() && Lead(forms.leads[4]) && Digits(facts.fileSize, 19) &&
           Lead(forms.leads[5]) && Text(text) &&
           ReadRfc3339(text, facts.modifiedSeconds, facts.modifiedNanoseconds);
  }

 private:
  static bool IsNumberByte(char c) { return kNumberBytes[static_cast<unsigned char>(c)]; }

  std::string_view s_;
  std::size_t at_ = 0;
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
  switch (ReadPlainRecord(line, record)) {
    case Plain::kRecord:
      return true;
    case Plain::kNot:
      return false;
    case Plain::kAsk:
      break;
  }
  return ReadJsonRecordWhole(line, record);
}

bool ReadJsonRecordWhole(std::string_view line, IndexRecord& record) {
  Cells cells{};
  if (!JsonReader(line).Read(cells) || !ReadCells(cells, record, false)) return false;
  // Only what the writer writes of that record, byte for byte: no number
  // of another form (044100, 1e2, -0 for 0), no escape it does not use.
  std::string again;
  again.reserve(line.size() + 1);
  AppendJsonLine(again, record);
  return again.size() == line.size() + 1 && std::string_view(again).substr(0, line.size()) == line;
}

bool ReadJsonCarryFactsAtOnce(std::string_view line, CarryFacts& facts, CarryRoom& room) {
  std::string& input = room.record.input;
  const Forms& forms = TheForms();
  if (!forms.usable) return false;
  AtOnce at(line);
  if (!at.Head(forms, facts, true)) return false;
  input.assign(facts.input);
  std::string_view text;
  std::uint64_t number = 0;
  bool flag = false;
  std::size_t k = 6;  // the first field after the head
  // The next field's name, then its value.
  const auto next = [&] { return at.Lead(forms.leads[k++]); };
  const auto tag = [&] {
    return next() && (at.IsNull() ? at.Null() : at.Utf8Text(text, kForms[k - 1].most));
  };
  const auto boolean = [&] { return next() && at.Boolean(flag); };
  const auto integer = [&] { return next() && at.Integer(); };
  const auto figure = [&] { return next() && at.FigureOrNull(); };
  const auto size = [&] { return next() && at.Digits(number, 19); };
  // id3v1 to the player's tags
  if (!(boolean() && boolean() && tag() && tag() && tag() && tag() && tag() && tag() && tag() &&
        tag() && tag() && tag() && tag() && tag() && tag() && tag() && boolean() && next() &&
        at.Words(tolvanex::kTagVersionNames))) {
    return false;
  }
  // sampleRate to the stream's mode
  if (!(integer() && integer() && integer() && integer() && integer() && boolean() && figure() &&
        size() && size() && figure() && figure() && next() &&
        (at.IsNull() ? at.Null() : at.OneOf({"Xing", "Info", "VBRI"})) && tag() && next() &&
        at.OneOf({kBitrateModes[0], kBitrateModes[1], kBitrateModes[2], kBitrateModes[3]}))) {
    return false;
  }
  // The stream's figures where its first frame was found, else null.
  if (!next()) return false;
  const bool found = !at.IsNull();
  if (!(found ? at.Digits(number, 19) : at.Null())) return false;
  if (!(next() && (found ? at.Digits(number, 19) : at.Null()) && next() &&
        (found ? at.Figure() : at.Null()) && next() && (found ? at.Figure() : at.Null()) &&
        next() && at.Boolean(flag) && (found || !flag) && next())) {
    return false;
  }
  // The encoder's delay and padding, together.
  const bool delay = !at.IsNull();
  if (!(delay ? found && at.Digits(number, 9) : at.Null())) return false;
  if (!(next() && (delay ? at.Digits(number, 9) : at.Null()) && next() &&
        at.Words(tolvanex::kStreamProblemNames) && next() && at.Text(text) &&
        (text == "headers" || text == "full"))) {
    return false;
  }
  facts.fullScan = text == "full";
  if (!(next() && (found ? at.Integer() : at.Null()) && next() &&
        (found ? at.Integer() : at.Null()) && next() &&
        (found ? at.OneOf({"1", "2", "2.5"}) : at.Null()) && next() &&
        (found ? at.Integer() : at.Null()) && at.Ends())) {
    return false;
  }
  facts.input = input;
  return true;
}

bool ReadJsonCarryFacts(std::string_view line, CarryFacts& facts, CarryRoom& room) {
  if (ReadJsonCarryFactsAtOnce(line, facts, room)) return true;
  // The fields' own readers check each value into the room's record, and
  // its writers say what would be written: as ReadCells and the writer do
  // for an analysed input, whose record has every field.
  IndexRecord& record = room.record;
  record.ok = record.examined = record.stream.examined = record.tags.examined = true;
  JsonReader reader(line);
  for (std::size_t k = 0; k < kFields.size(); ++k) {
    Cell cell;
    std::string_view token;
    if (!reader.Next(k, cell, token) || !kFields[k].read(record, cell) ||
        !SameAsWritten(kFields[k], CellOf(kFields[k], record), cell, token, room.written)) {
      return false;
    }
  }
  if (!reader.Ends() || !record.ok) return false;
  facts.input = record.input;
  facts.hasReport = record.report.has_value();
  facts.fileSize = record.fileSize;
  facts.modifiedSeconds = record.modifiedSeconds;
  facts.modifiedNanoseconds = record.modifiedNanoseconds;
  facts.fullScan = record.stream.fullScan;
  return true;
}

bool ReadJsonCarryHead(std::string_view line, CarryFacts& facts) {
  // input, report, result, error, fileSize, modified: the table's first six,
  // at once where the line is of the usual form.
  const Forms& forms = TheForms();
  if (forms.usable) {
    AtOnce at(line);
    if (at.Head(forms, facts, false)) return true;
  }
  JsonReader reader(line);
  Cell cells[6];
  std::string_view token;
  for (std::size_t k = 0; k < std::size(cells); ++k) {
    if (!reader.Next(k, cells[k], token)) return false;
  }
  if (cells[0].kind != Cell::Kind::kText || cells[4].kind != Cell::Kind::kUnsigned ||
      cells[5].kind != Cell::Kind::kText ||
      !ReadRfc3339(cells[5].text, facts.modifiedSeconds, facts.modifiedNanoseconds)) {
    return false;
  }
  facts.input = cells[0].text;
  facts.hasReport = cells[1].kind != Cell::Kind::kNull;
  facts.fileSize = cells[4].unsignedValue;
  return true;
}

bool ReadJsonInput(std::string_view line, std::string& input) {
  return JsonReader(line).ReadInput(input) && !input.empty();
}

}  // namespace tolvanex_cli
