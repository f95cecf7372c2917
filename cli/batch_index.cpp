#include "batch_index.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform.h"
#include "text.h"

namespace tolvanex_cli {
namespace {

using tolvanex::SampledFigures;

// One field's value in one record: JSON writes each kind as its own,
// CSV as a cell; an absent field is left out of JSON and empty in CSV.
struct Cell {
  enum class Kind { kAbsent, kNull, kText, kPath, kInteger, kUnsigned, kReal, kBoolean };
  Kind kind;
  std::string_view text = {};
  std::int64_t integer = 0;
  std::uint64_t unsignedValue = 0;
  double real = 0;
  bool boolean = false;
};

Cell Absent() { return {Cell::Kind::kAbsent}; }
Cell Null() { return {Cell::Kind::kNull}; }
Cell Text(std::string_view text) { return {Cell::Kind::kText, text}; }
// A path's bytes, or text holding one: a reader gets the bytes back.
Cell PathText(std::string_view text) { return {Cell::Kind::kPath, text}; }
Cell Integer(std::int64_t value) { return {Cell::Kind::kInteger, {}, value}; }
Cell Unsigned(std::uint64_t value) { return {Cell::Kind::kUnsigned, {}, 0, value}; }
Cell Real(double value) { return {Cell::Kind::kReal, {}, 0, 0, value}; }
Cell Boolean(bool value) { return {Cell::Kind::kBoolean, {}, 0, 0, 0, value}; }

// A tag field, null where the report says "[Not Set]".
template <std::size_t N>
Cell Tag(const char (&text)[N]) {
  return text[0] == '\0' ? Null() : Text(std::string_view(text, strnlen(text, N)));
}

// A figure of a report; a failed input has none.
template <typename Get>
Cell Figure(const IndexRecord& r, Get get) {
  return r.ok && r.figures != nullptr ? get(*r.figures) : Absent();
}

struct Field {
  std::string_view name;
  Cell (*value)(const IndexRecord&);
};

// Every field of a record, in its order: the CSV header and both encoders
// are made from this table alone.
constexpr std::array<Field, 23> kFields{{
    {"input", [](const IndexRecord& r) { return PathText(r.input); }},
    {"report", [](const IndexRecord& r) { return PathText(r.report); }},
    {"result", [](const IndexRecord& r) { return Integer(r.ok ? kSuccessCode : kFailureCode); }},
    {"error", [](const IndexRecord& r) { return r.ok ? Null() : PathText(r.error); }},
    {"fileSize",
     [](const IndexRecord& r) {
       return Figure(r, [](const SampledFigures& f) { return Unsigned(f.fileSize); });
     }},
    {"id3v1",
     [](const IndexRecord& r) {
       return Figure(r, [](const SampledFigures& f) { return Boolean(f.hasId3v1); });
     }},
    {"id3v2",
     [](const IndexRecord& r) {
       return Figure(r, [](const SampledFigures& f) { return Boolean(f.hasId3v2); });
     }},
    {"title",
     [](const IndexRecord& r) {
       return Figure(r, [](const SampledFigures& f) { return Tag(f.title); });
     }},
    {"artist",
     [](const IndexRecord& r) {
       return Figure(r, [](const SampledFigures& f) { return Tag(f.artist); });
     }},
    {"album",
     [](const IndexRecord& r) {
       return Figure(r, [](const SampledFigures& f) { return Tag(f.album); });
     }},
    {"year",
     [](const IndexRecord& r) {
       return Figure(r, [](const SampledFigures& f) { return Tag(f.year); });
     }},
    {"genre",
     [](const IndexRecord& r) {
       return Figure(r, [](const SampledFigures& f) { return Tag(f.genre); });
     }},
    {"sampleRate",
     [](const IndexRecord& r) {
       return Figure(r, [](const SampledFigures& f) { return Integer(f.sampleRate); });
     }},
    {"channels",
     [](const IndexRecord& r) {
       return Figure(r, [](const SampledFigures& f) { return Integer(f.channels); });
     }},
    {"averageBitrate",
     [](const IndexRecord& r) {
       return Figure(r, [](const SampledFigures& f) { return Integer(f.averageBitrate); });
     }},
    {"minimumBitrate",
     [](const IndexRecord& r) {
       return Figure(r, [](const SampledFigures& f) { return Integer(f.minBitrate); });
     }},
    {"maximumBitrate",
     [](const IndexRecord& r) {
       return Figure(r, [](const SampledFigures& f) { return Integer(f.maxBitrate); });
     }},
    {"vbr",
     [](const IndexRecord& r) {
       return Figure(r, [](const SampledFigures& f) { return Boolean(f.isVbr); });
     }},
    {"durationSeconds",
     [](const IndexRecord& r) {
       return Figure(r, [](const SampledFigures& f) { return Real(f.durationSeconds); });
     }},
    {"totalFrames",
     [](const IndexRecord& r) {
       return Figure(r, [](const SampledFigures& f) { return Unsigned(f.totalFrames); });
     }},
    {"totalSamples",
     [](const IndexRecord& r) {
       return Figure(r, [](const SampledFigures& f) { return Unsigned(f.totalSamples); });
     }},
    {"fileBitrate",
     [](const IndexRecord& r) {
       return Figure(r, [](const SampledFigures& f) { return Real(f.fileBitrateKbps); });
     }},
    {"dataRate",
     [](const IndexRecord& r) {
       return Figure(r, [](const SampledFigures& f) { return Real(f.dataRateKBps); });
     }},
}};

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

template <typename Number>
void AppendNumber(std::string& out, Number value) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

// The value as the format writes it.
void AppendCell(std::string& out, bool json, const Cell& cell) {
  switch (cell.kind) {
    case Cell::Kind::kAbsent:
      break;
    case Cell::Kind::kNull:
      if (json) out += "null";
      break;
    case Cell::Kind::kText:
      // Tag bytes: UTF-8, or Latin-1 made UTF-8.
      if (json) {
        AppendJsonText(out, cell.text);
      } else {
        AppendCsvField(out, IsUtf8(cell.text) ? std::string(cell.text) : AsUtf8(cell.text));
      }
      break;
    case Cell::Kind::kPath:
      // A name is bytes: CSV keeps them as they are.
      json ? AppendJsonPath(out, cell.text, kPathsAreUtf16) : AppendCsvField(out, cell.text);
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
    const Cell cell = field.value(record);
    if (json && cell.kind == Cell::Kind::kAbsent) continue;
    if (!first) line += ',';
    first = false;
    if (json) {
      // The names need no escaping.
      line += '"';
      line += field.name;
      line += "\":";
    }
    AppendCell(line, json, cell);
  }
  line += json ? "}\n" : "\r\n";
}

}  // namespace tolvanex_cli
