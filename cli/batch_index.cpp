#include "batch_index.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <forward_list>
#include <limits>
#include <utility>
#include <vector>

#include "platform.h"
#include "text.h"

namespace tolvanex_cli {
namespace {

using tolvanex::EncoderFigures;
using tolvanex::SampledFigures;

// One field's value in one record. Written: JSON writes each kind as its
// own, CSV as a cell; an absent field is left out of JSON and empty in CSV.
// Read: JSON gives the kind it holds, CSV a text to be taken as the field's.
// Text is a view into the record written, or into the line read.
struct Cell {
  enum class Kind { kAbsent, kNull, kText, kInteger, kUnsigned, kReal, kBoolean, kTime };
  Kind kind = Kind::kAbsent;
  std::string_view text = {};
  std::int64_t integer = 0;  // for a time, its seconds
  std::uint64_t unsignedValue = 0;
  double real = 0;
  bool boolean = false;
  std::uint32_t nanoseconds = 0;
};

Cell Absent() { return {}; }
Cell Null() { return {Cell::Kind::kNull}; }
Cell Text(std::string_view text) { return {Cell::Kind::kText, text}; }
Cell Time(std::int64_t seconds, std::uint32_t nanoseconds) {
  return {Cell::Kind::kTime, {}, seconds, 0, 0, false, nanoseconds};
}
Cell Integer(std::int64_t value) { return {Cell::Kind::kInteger, {}, value}; }
Cell Unsigned(std::uint64_t value) { return {Cell::Kind::kUnsigned, {}, 0, value}; }
Cell Real(double value) { return {Cell::Kind::kReal, {}, 0, 0, value}; }
Cell Boolean(bool value) { return {Cell::Kind::kBoolean, {}, 0, 0, 0, value}; }

// How a field is written and read: a path's bytes (a reader gets them
// back), tag text (UTF-8, or Latin-1 made UTF-8), a number, a boolean, a
// time, or one of a few words.
enum class Kind { kPath, kText, kInteger, kUnsigned, kReal, kBoolean, kTime, kWord };

// When a record has the field: always, once its input was examined, or
// once its input was analysed (result 999).
enum class Presence { kAlways, kExamined, kAnalysed };

struct Field {
  std::string_view name;
  Kind kind;
  Presence presence;
  Cell (*write)(const IndexRecord&);
  // Takes the field's cell (of its kind, or null); false when it cannot be.
  bool (*read)(IndexRecord&, const Cell&);
};

template <std::size_t N>
Cell TagCell(const char (&text)[N]) {
  return text[0] == '\0' ? Null() : Text(std::string_view(text, strnlen(text, N)));
}

// Latin-1 tag bytes are written as their UTF-8, which can be longer than
// the field they came from: those bytes again, when every letter of `text`
// is Latin-1, they fit, and they are not UTF-8 themselves (or they would
// have been written as they are).
bool ReadLatin1Tag(char* field, std::size_t size, std::string_view text) {
  std::size_t length = 0;
  char32_t code = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t sequence = Utf8SequenceAt(text, at, code);
    if (sequence == 0 || code > 0xFF || length + 1 >= size) return false;
    field[length++] = static_cast<char>(static_cast<std::uint8_t>(code));
    at += sequence;
  }
  return !IsUtf8(std::string_view(field, length));
}

template <std::size_t N>
bool ReadTag(char (&field)[N], const Cell& cell) {
  std::memset(field, 0, N);
  if (cell.kind == Cell::Kind::kNull) return true;
  if (cell.kind != Cell::Kind::kText || cell.text.empty() ||
      cell.text.find('\0') != std::string_view::npos) {
    return false;
  }
  if (cell.text.size() >= N) return ReadLatin1Tag(field, N, cell.text);
  std::memcpy(field, cell.text.data(), cell.text.size());
  return true;
}

template <typename Int>
bool ReadInteger(Int& value, const Cell& cell) {
  if (cell.kind == Cell::Kind::kInteger && std::in_range<Int>(cell.integer)) {
    value = static_cast<Int>(cell.integer);
    return true;
  }
  if (cell.kind == Cell::Kind::kUnsigned && std::in_range<Int>(cell.unsignedValue)) {
    value = static_cast<Int>(cell.unsignedValue);
    return true;
  }
  return false;
}

bool ReadReal(double& value, const Cell& cell) {
  if (cell.kind == Cell::Kind::kNull) {
    value = std::numeric_limits<double>::quiet_NaN();  // a figure no number could hold
    return true;
  }
  if (cell.kind != Cell::Kind::kReal) return false;
  value = cell.real;
  return true;
}

bool ReadBoolean(bool& value, const Cell& cell) {
  if (cell.kind != Cell::Kind::kBoolean) return false;
  value = cell.boolean;
  return true;
}

// A number of the stream, null where the stream's first frame was not found.
template <typename Get>
Cell StreamNumber(const IndexRecord& r, Get get) {
  return r.stream.found ? get(r.stream) : Null();
}

constexpr std::array<const char*, 3> kHeaders{"Xing", "Info", "VBRI"};

// The one of `words` that `cell` holds.
template <std::size_t N>
bool ReadWord(const char*& word, const std::array<const char*, N>& words, const Cell& cell) {
  if (cell.kind != Cell::Kind::kText) return false;
  for (const char* candidate : words) {
    if (cell.text == candidate) {
      word = candidate;
      return true;
    }
  }
  return false;
}

bool ReadModified(IndexRecord& r, const Cell& cell);

// Every field of a record, in its order: the CSV header, both writers and
// both readers are made from this table alone.
const std::array<Field, 34> kFields{{
    {"input", Kind::kPath, Presence::kAlways, [](const IndexRecord& r) { return Text(r.input); },
     [](IndexRecord& r, const Cell& c) {
       r.input = c.text;
       return c.kind == Cell::Kind::kText && !c.text.empty();
     }},
    {"report", Kind::kPath, Presence::kAlways,
     [](const IndexRecord& r) { return r.report ? Text(*r.report) : Null(); },
     [](IndexRecord& r, const Cell& c) {
       if (c.kind == Cell::Kind::kNull) {
         r.report.reset();
         return true;
       }
       r.report = c.text;
       return c.kind == Cell::Kind::kText && !c.text.empty();
     }},
    {"result", Kind::kInteger, Presence::kAlways,
     [](const IndexRecord& r) { return Integer(r.ok ? kSuccessCode : kFailureCode); },
     [](IndexRecord& r, const Cell& c) {
       std::int32_t result = 0;
       r.ok = ReadInteger(result, c) && result == kSuccessCode;
       return r.ok || result == kFailureCode;
     }},
    {"error", Kind::kPath, Presence::kAlways,
     [](const IndexRecord& r) { return r.ok ? Null() : Text(r.error); },
     [](IndexRecord& r, const Cell& c) {
       r.error = c.text;
       return r.ok ? c.kind == Cell::Kind::kNull : c.kind == Cell::Kind::kText && !c.text.empty();
     }},
    {"fileSize", Kind::kUnsigned, Presence::kExamined,
     [](const IndexRecord& r) { return Unsigned(r.fileSize); },
     [](IndexRecord& r, const Cell& c) { return ReadInteger(r.fileSize, c); }},
    {"modified", Kind::kTime, Presence::kExamined,
     [](const IndexRecord& r) { return Time(r.modifiedSeconds, r.modifiedNanoseconds); },
     ReadModified},
    {"id3v1", Kind::kBoolean, Presence::kAnalysed,
     [](const IndexRecord& r) { return Boolean(r.figures.hasId3v1); },
     [](IndexRecord& r, const Cell& c) { return ReadBoolean(r.figures.hasId3v1, c); }},
    {"id3v2", Kind::kBoolean, Presence::kAnalysed,
     [](const IndexRecord& r) { return Boolean(r.figures.hasId3v2); },
     [](IndexRecord& r, const Cell& c) { return ReadBoolean(r.figures.hasId3v2, c); }},
    {"title", Kind::kText, Presence::kAnalysed,
     [](const IndexRecord& r) { return TagCell(r.figures.title); },
     [](IndexRecord& r, const Cell& c) { return ReadTag(r.figures.title, c); }},
    {"artist", Kind::kText, Presence::kAnalysed,
     [](const IndexRecord& r) { return TagCell(r.figures.artist); },
     [](IndexRecord& r, const Cell& c) { return ReadTag(r.figures.artist, c); }},
    {"album", Kind::kText, Presence::kAnalysed,
     [](const IndexRecord& r) { return TagCell(r.figures.album); },
     [](IndexRecord& r, const Cell& c) { return ReadTag(r.figures.album, c); }},
    {"year", Kind::kText, Presence::kAnalysed,
     [](const IndexRecord& r) { return TagCell(r.figures.year); },
     [](IndexRecord& r, const Cell& c) { return ReadTag(r.figures.year, c); }},
    {"genre", Kind::kText, Presence::kAnalysed,
     [](const IndexRecord& r) { return TagCell(r.figures.genre); },
     [](IndexRecord& r, const Cell& c) { return ReadTag(r.figures.genre, c); }},
    {"sampleRate", Kind::kInteger, Presence::kAnalysed,
     [](const IndexRecord& r) { return Integer(r.figures.sampleRate); },
     [](IndexRecord& r, const Cell& c) { return ReadInteger(r.figures.sampleRate, c); }},
    {"channels", Kind::kInteger, Presence::kAnalysed,
     [](const IndexRecord& r) { return Integer(r.figures.channels); },
     [](IndexRecord& r, const Cell& c) { return ReadInteger(r.figures.channels, c); }},
    {"averageBitrate", Kind::kInteger, Presence::kAnalysed,
     [](const IndexRecord& r) { return Integer(r.figures.averageBitrate); },
     [](IndexRecord& r, const Cell& c) { return ReadInteger(r.figures.averageBitrate, c); }},
    {"minimumBitrate", Kind::kInteger, Presence::kAnalysed,
     [](const IndexRecord& r) { return Integer(r.figures.minBitrate); },
     [](IndexRecord& r, const Cell& c) { return ReadInteger(r.figures.minBitrate, c); }},
    {"maximumBitrate", Kind::kInteger, Presence::kAnalysed,
     [](const IndexRecord& r) { return Integer(r.figures.maxBitrate); },
     [](IndexRecord& r, const Cell& c) { return ReadInteger(r.figures.maxBitrate, c); }},
    {"vbr", Kind::kBoolean, Presence::kAnalysed,
     [](const IndexRecord& r) { return Boolean(r.figures.isVbr); },
     [](IndexRecord& r, const Cell& c) { return ReadBoolean(r.figures.isVbr, c); }},
    {"durationSeconds", Kind::kReal, Presence::kAnalysed,
     [](const IndexRecord& r) { return Real(r.figures.durationSeconds); },
     [](IndexRecord& r, const Cell& c) { return ReadReal(r.figures.durationSeconds, c); }},
    {"totalFrames", Kind::kUnsigned, Presence::kAnalysed,
     [](const IndexRecord& r) { return Unsigned(r.figures.totalFrames); },
     [](IndexRecord& r, const Cell& c) { return ReadInteger(r.figures.totalFrames, c); }},
    {"totalSamples", Kind::kUnsigned, Presence::kAnalysed,
     [](const IndexRecord& r) { return Unsigned(r.figures.totalSamples); },
     [](IndexRecord& r, const Cell& c) { return ReadInteger(r.figures.totalSamples, c); }},
    {"fileBitrate", Kind::kReal, Presence::kAnalysed,
     [](const IndexRecord& r) { return Real(r.figures.fileBitrateKbps); },
     [](IndexRecord& r, const Cell& c) { return ReadReal(r.figures.fileBitrateKbps, c); }},
    {"dataRate", Kind::kReal, Presence::kAnalysed,
     [](const IndexRecord& r) { return Real(r.figures.dataRateKBps); },
     [](IndexRecord& r, const Cell& c) { return ReadReal(r.figures.dataRateKBps, c); }},
    {"streamHeader", Kind::kWord, Presence::kAnalysed,
     [](const IndexRecord& r) {
       return r.stream.header != nullptr ? Text(r.stream.header) : Null();
     },
     [](IndexRecord& r, const Cell& c) {
       r.stream.header = nullptr;
       return c.kind == Cell::Kind::kNull || ReadWord(r.stream.header, kHeaders, c);
     }},
    {"encoder", Kind::kText, Presence::kAnalysed,
     [](const IndexRecord& r) { return TagCell(r.stream.encoder); },
     [](IndexRecord& r, const Cell& c) { return ReadTag(r.stream.encoder, c); }},
    {"bitrateMode", Kind::kWord, Presence::kAnalysed,
     [](const IndexRecord& r) {
       return Text(r.stream.bitrateMode != nullptr ? r.stream.bitrateMode : "unknown");
     },
     [](IndexRecord& r, const Cell& c) {
       return ReadWord(r.stream.bitrateMode, kBitrateModes, c);
     }},
    {"streamFrames", Kind::kUnsigned, Presence::kAnalysed,
     [](const IndexRecord& r) {
       return StreamNumber(r, [](const EncoderFigures& s) { return Unsigned(s.streamFrames); });
     },
     [](IndexRecord& r, const Cell& c) {
       r.stream.found = c.kind != Cell::Kind::kNull;
       return !r.stream.found || ReadInteger(r.stream.streamFrames, c);
     }},
    {"streamSamples", Kind::kUnsigned, Presence::kAnalysed,
     [](const IndexRecord& r) {
       return StreamNumber(r, [](const EncoderFigures& s) { return Unsigned(s.streamSamples); });
     },
     [](IndexRecord& r, const Cell& c) {
       return c.kind == Cell::Kind::kNull ? !r.stream.found
                                          : ReadInteger(r.stream.streamSamples, c);
     }},
    {"streamDurationSeconds", Kind::kReal, Presence::kAnalysed,
     [](const IndexRecord& r) {
       return StreamNumber(r,
                           [](const EncoderFigures& s) { return Real(s.streamDurationSeconds); });
     },
     [](IndexRecord& r, const Cell& c) {
       return c.kind == Cell::Kind::kNull ? !r.stream.found
                                          : ReadReal(r.stream.streamDurationSeconds, c);
     }},
    {"streamBitrate", Kind::kReal, Presence::kAnalysed,
     [](const IndexRecord& r) {
       return StreamNumber(r, [](const EncoderFigures& s) { return Real(s.streamBitrate); });
     },
     [](IndexRecord& r, const Cell& c) {
       return c.kind == Cell::Kind::kNull ? !r.stream.found : ReadReal(r.stream.streamBitrate, c);
     }},
    {"durationExact", Kind::kBoolean, Presence::kAnalysed,
     [](const IndexRecord& r) { return Boolean(r.stream.found && r.stream.durationExact); },
     [](IndexRecord& r, const Cell& c) { return ReadBoolean(r.stream.durationExact, c); }},
    {"encoderDelay", Kind::kUnsigned, Presence::kAnalysed,
     [](const IndexRecord& r) {
       return r.stream.found && r.stream.hasEncoderDelay ? Unsigned(r.stream.encoderDelay) : Null();
     },
     [](IndexRecord& r, const Cell& c) {
       r.stream.hasEncoderDelay = c.kind != Cell::Kind::kNull;
       return !r.stream.hasEncoderDelay || ReadInteger(r.stream.encoderDelay, c);
     }},
    {"encoderPadding", Kind::kUnsigned, Presence::kAnalysed,
     [](const IndexRecord& r) {
       return r.stream.found && r.stream.hasEncoderDelay ? Unsigned(r.stream.encoderPadding)
                                                         : Null();
     },
     [](IndexRecord& r, const Cell& c) {
       return c.kind == Cell::Kind::kNull
                  ? !r.stream.hasEncoderDelay
                  : r.stream.hasEncoderDelay && ReadInteger(r.stream.encoderPadding, c);
     }},
}};

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// Digits of `text` at [at, at + n) as a number; false for anything else.
bool DigitsAt(std::string_view text, std::size_t at, std::size_t n, std::uint32_t& value) {
  value = 0;
  for (std::size_t k = at; k < at + n; ++k) {
    if (text[k] < '0' || text[k] > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(text[k] - '0');
  }
  return true;
}

void AppendRfc3339(std::string& out, std::int64_t seconds, std::uint32_t nanoseconds);

bool ReadModified(IndexRecord& r, const Cell& c) {
  // YYYY-MM-DDTHH:MM:SS.nnnnnnnnnZ, as Rfc3339 writes it.
  const std::string_view t = c.text;
  if (c.kind != Cell::Kind::kText || t.size() != 30 || t[4] != '-' || t[7] != '-' || t[10] != 'T' ||
      t[13] != ':' || t[16] != ':' || t[19] != '.' || t[29] != 'Z') {
    return false;
  }
  std::uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, nano = 0;
  if (!DigitsAt(t, 0, 4, year) || !DigitsAt(t, 5, 2, month) || !DigitsAt(t, 8, 2, day) ||
      !DigitsAt(t, 11, 2, hour) || !DigitsAt(t, 14, 2, minute) || !DigitsAt(t, 17, 2, second) ||
      !DigitsAt(t, 20, 9, nano) || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
      minute > 59 || second > 59) {
    return false;
  }
  r.modifiedSeconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  r.modifiedNanoseconds = nano;
  // Only a time Rfc3339 would write the same way.
  thread_local std::string again;
  again.clear();
  AppendRfc3339(again, r.modifiedSeconds, r.modifiedNanoseconds);
  return again == t;
}

// YYYY-MM-DDTHH:MM:SS.nnnnnnnnnZ, in UTC.
void AppendRfc3339(std::string& out, std::int64_t seconds, std::uint32_t nanoseconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  std::int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  CivilFromDays(days, year, month, day);
  char text[40];
  char* at = text;
  const auto digits = [&at](std::uint64_t value, int width) {
    for (int k = width - 1; k >= 0; --k) {
      at[k] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    at += width;
  };
  if (year < 0 || year > 9999) {
    // Outside four digits: as many as it takes, with a sign before the year 0.
    if (year < 0) *at++ = '-';
    const auto magnitude = static_cast<std::uint64_t>(year < 0 ? -year : year);
    at = std::to_chars(at, text + sizeof text, magnitude).ptr;
  } else {
    digits(static_cast<std::uint64_t>(year), 4);
  }
  *at++ = '-';
  digits(month, 2);
  *at++ = '-';
  digits(day, 2);
  *at++ = 'T';
  digits(static_cast<std::uint64_t>(rest / 3600), 2);
  *at++ = ':';
  digits(static_cast<std::uint64_t>(rest / 60 % 60), 2);
  *at++ = ':';
  digits(static_cast<std::uint64_t>(rest % 60), 2);
  *at++ = '.';
  digits(nanoseconds, 9);
  *at++ = 'Z';
  out.append(text, static_cast<std::size_t>(at - text));
}

// RFC 4180: a field with a comma, a quote or a line break is quoted, its
// quotes doubled.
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

// The value as the format writes it, as its field's kind has it.
void AppendCell(std::string& out, bool json, Kind kind, const Cell& cell) {
  switch (cell.kind) {
    case Cell::Kind::kAbsent:
      break;
    case Cell::Kind::kNull:
      if (json) out += "null";
      break;
    case Cell::Kind::kText:
      if (kind == Kind::kPath) {
        // A name is bytes: CSV keeps them as they are.
        json ? AppendJsonPath(out, cell.text, kPathsAreUtf16) : AppendCsvField(out, cell.text);
      } else if (json) {
        AppendJsonText(out, cell.text);
      } else {
        // Tag bytes: UTF-8, or Latin-1 made UTF-8.
        IsUtf8(cell.text) ? AppendCsvField(out, cell.text)
                          : AppendCsvField(out, Latin1AsUtf8(cell.text));
      }
      break;
    case Cell::Kind::kInteger:
      AppendNumber(out, cell.integer);
      break;
    case Cell::Kind::kUnsigned:
      AppendNumber(out, cell.unsignedValue);
      break;
    case Cell::Kind::kReal:
      // The shortest text that reads back as the same double, always with
      // a point or an exponent, so that a column of them has one type; a
      // figure no JSON number can hold is null.
      if (std::isfinite(cell.real)) {
        const std::size_t start = out.size();
        AppendNumber(out, cell.real);
        if (out.find_first_of(".e", start) == std::string::npos) out += ".0";
      } else if (json) {
        out += "null";
      }
      break;
    case Cell::Kind::kBoolean:
      out += cell.boolean ? "true" : "false";
      break;
    case Cell::Kind::kTime:
      if (json) out += '"';
      AppendRfc3339(out, cell.integer, cell.nanoseconds);
      if (json) out += '"';
      break;
  }
}

// The cell a record writes for `field`, as its presence has it.
Cell CellOf(const Field& field, const IndexRecord& record) {
  if (field.presence == Presence::kExamined && !record.examined) return Absent();
  if (field.presence == Presence::kAnalysed && !record.ok) return Absent();
  return field.write(record);
}

// Takes the record's fields from `cells`, one for each field of the table
// in its order (absent where the line had none). A CSV cell of a report's
// figure that is empty is null, as an empty cell is.
bool ReadCells(std::vector<Cell>& cells, IndexRecord& record, bool csv) {
  record = IndexRecord{};
  bool examinedSeen = false;
  for (std::size_t k = 0; k < kFields.size(); ++k) {
    const Field& field = kFields[k];
    const Cell& cell = cells[k];
    const bool absent = cell.kind == Cell::Kind::kAbsent;
    switch (field.presence) {
      case Presence::kAlways:
        if (absent || !field.read(record, cell)) return false;
        break;
      case Presence::kExamined:
        // fileSize and modified come together, or not at all; a report
        // always has them.
        if (k == 4) record.examined = !absent;
        if (absent != !record.examined || (record.ok && absent)) return false;
        if (!absent && !field.read(record, cell)) return false;
        examinedSeen = true;
        break;
      case Presence::kAnalysed:
        if (csv && absent && record.ok) {
          cells[k].kind = Cell::Kind::kNull;
          if (!field.read(record, cells[k])) return false;
          break;
        }
        if (absent != !record.ok) return false;
        if (!absent && !field.read(record, cell)) return false;
        break;
    }
  }
  return examinedSeen;
}

// A flat JSON object of this index's fields, as this index writes it.
class JsonReader {
 public:
  explicit JsonReader(std::string_view line) : s_(line) {}

  // The first field's string, when it is the input.
  bool ReadInput(std::string& input) {
    Space();
    if (!Take('{')) return false;
    Space();
    std::string_view name;
    if (!String(name) || name != "input") return false;
    Space();
    if (!Take(':')) return false;
    Space();
    std::string_view value;
    if (!String(value)) return false;
    input.assign(value);
    return true;
  }

  bool Read(std::vector<Cell>& cells) {
    cells.assign(kFields.size(), Cell{});
    std::size_t expected = 0;  // fields come in the table's order
    Space();
    if (!Take('{')) return false;
    Space();
    if (Take('}')) return AtEnd();
    for (;;) {
      std::string_view name;
      Space();
      if (!String(name)) return false;
      std::size_t k = expected;
      while (k < kFields.size() && kFields[k].name != name) ++k;
      if (k == kFields.size()) return false;  // unknown, repeated or out of order
      expected = k + 1;
      Space();
      if (!Take(':')) return false;
      Space();
      if (!Value(cells[k])) return false;
      Space();
      if (Take('}')) return AtEnd();
      if (!Take(',')) return false;
    }
  }

 private:
  bool AtEnd() {
    Space();
    return at_ == s_.size();
  }
  void Space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\r')) ++at_;
  }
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

  // JSON's number: a whole number or one with a point or an exponent.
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
    if (token.find_first_of(".eE") == std::string_view::npos) {
      if (token[0] == '-') {
        cell.kind = Cell::Kind::kInteger;
        return std::from_chars(first, last, cell.integer).ptr == last;
      }
      cell.kind = Cell::Kind::kUnsigned;
      return std::from_chars(first, last, cell.unsignedValue).ptr == last;
    }
    cell.kind = Cell::Kind::kReal;
    return std::from_chars(first, last, cell.real).ptr == last && std::isfinite(cell.real);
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
  // buffer of the reader's own. \udc80..\udcff alone is the byte a POSIX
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
// the first `count` of `cells`; the strings of a call before are reused.
bool SplitCsvRow(std::string_view row, std::vector<std::pair<std::string, bool>>& cells,
                 std::size_t& count) {
  count = 0;
  std::size_t at = 0;
  for (;;) {
    if (count == cells.size()) cells.emplace_back();
    auto& [text, quoted] = cells[count++];
    text.clear();
    quoted = false;
    if (at < row.size() && row[at] == '"') {
      quoted = true;
      ++at;
      for (;;) {
        if (at >= row.size()) return false;
        if (row[at] == '"') {
          if (at + 1 < row.size() && row[at + 1] == '"') {
            text += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        text += row[at++];
      }
      if (at < row.size() && row[at] != ',') return false;
    } else {
      const std::size_t end = row.find(',', at);
      text.assign(row.substr(at, end == std::string_view::npos ? row.size() - at : end - at));
      if (text.find_first_of("\"\r\n") != std::string::npos) return false;
      at = end == std::string_view::npos ? row.size() : end;
    }
    if (at == row.size()) return true;
    ++at;  // the comma
  }
}

}  // namespace

std::optional<IndexFormat> IndexFormatOfFile(std::string_view fileName) {
  if (EndsWithIgnoringCase(fileName, ".jsonl")) return IndexFormat::kJsonLines;
  if (EndsWithIgnoringCase(fileName, ".csv")) return IndexFormat::kCsv;
  return std::nullopt;
}

std::optional<IndexFormat> IndexFormatNamed(std::string_view name) {
  if (name == "jsonl") return IndexFormat::kJsonLines;
  if (name == "csv") return IndexFormat::kCsv;
  return std::nullopt;
}

std::string Rfc3339(std::int64_t seconds, std::uint32_t nanoseconds) {
  std::string text;
  AppendRfc3339(text, seconds, nanoseconds);
  return text;
}

std::string IndexHeader(IndexFormat format) {
  if (format != IndexFormat::kCsv) return {};
  std::string header;
  for (const Field& field : kFields) {
    if (!header.empty()) header += ',';
    header += field.name;
  }
  return header += "\r\n";
}

std::string IndexLine(IndexFormat format, const IndexRecord& record) {
  std::string line;
  AppendIndexLine(line, format, record);
  return line;
}

void AppendIndexLine(std::string& line, IndexFormat format, const IndexRecord& record) {
  const bool json = format == IndexFormat::kJsonLines;
  line += json ? "{" : "";
  bool first = true;
  for (const Field& field : kFields) {
    const Cell cell = CellOf(field, record);
    if (json && cell.kind == Cell::Kind::kAbsent) continue;
    if (!first) line += ',';
    first = false;
    if (json) {
      // The names need no escaping.
      line += '"';
      line += field.name;
      line += "\":";
    }
    AppendCell(line, json, field.kind, cell);
  }
  line += json ? "}\n" : "\r\n";
}

bool ReadJsonRecord(std::string_view line, IndexRecord& record) {
  // The cells of a call before, reused: an update reads many records.
  thread_local std::vector<Cell> cells;
  return JsonReader(line).Read(cells) && ReadCells(cells, record, false);
}

bool ReadRecordInput(IndexFormat format, std::string_view line, std::string& input) {
  if (format == IndexFormat::kJsonLines) return JsonReader(line).ReadInput(input) && !input.empty();
  // The first cell of a CSV row.
  if (line.empty()) return false;
  input.clear();
  if (line[0] != '"') {
    const std::size_t end = line.find_first_of(",\r\n\"");
    if (end == std::string_view::npos || line[end] != ',') return false;
    input.assign(line.substr(0, end));
    return !input.empty();
  }
  for (std::size_t at = 1; at < line.size(); ++at) {
    if (line[at] != '"') {
      input += line[at];
    } else if (at + 1 < line.size() && line[at + 1] == '"') {
      input += '"';
      ++at;
    } else {
      return at + 1 < line.size() && line[at + 1] == ',' && !input.empty();
    }
  }
  return false;
}

bool IsCsvHeader(std::string_view row) {
  std::string header = IndexHeader(IndexFormat::kCsv);
  header.resize(header.size() - 2);
  return row == header;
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

}  // namespace tolvanex_cli
