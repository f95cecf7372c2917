#include "batch_index.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "report/text_report.h"
#include "tolvanex/tolvanex.h"

namespace tolvanex_cli {
namespace {

constexpr std::array<std::string_view, 23> kFields{
    "input",           "report",      "result",         "error",          "fileSize",       "id3v1",
    "id3v2",           "title",       "artist",         "album",          "year",           "genre",
    "sampleRate",      "channels",    "averageBitrate", "minimumBitrate", "maximumBitrate", "vbr",
    "durationSeconds", "totalFrames", "totalSamples",   "fileBitrate",    "dataRate"};

// Runs of plain bytes go out whole; only quotes, backslashes and control
// bytes are escaped.
void AppendJsonString(std::string& out, std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const auto byte = static_cast<unsigned char>(text[k]);
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    out.append(text, plain, k - plain);
    plain = k + 1;
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
  }
  out.append(text, plain, text.size() - plain);
  out += '"';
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

// The length of the UTF-8 sequence at the start of `text`, or 0 when it is
// not one (an overlong form, a surrogate, past U+10FFFF, cut short).
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[k]);
    if ((next & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (next & 0x3Fu);
  }
  constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool IsUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceLength(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

// Each byte as the Latin-1 letter of its value.
std::string Latin1AsUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  for (std::size_t k = 0; k < end.size(); ++k) {
    char c = text[text.size() - end.size() + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != end[k]) return false;
  }
  return true;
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

std::string AsUtf8(std::string_view text) {
  return IsUtf8(text) ? std::string(text) : Latin1AsUtf8(text);
}

std::string IndexHeader(IndexFormat format) {
  if (format != IndexFormat::kCsv) return {};
  std::string header;
  for (const std::string_view field : kFields) {
    if (!header.empty()) header += ',';
    header += field;
  }
  return header += "\r\n";
}

std::string IndexLine(IndexFormat format, const IndexRecord& record) {
  std::string line;
  AppendIndexLine(line, format, record);
  return line;
}

void AppendIndexLine(std::string& line, IndexFormat format, const IndexRecord& record) {
  // The fields in their order, each written as the format writes its kind:
  // JSON quotes strings and writes null, CSV quotes only where RFC 4180 asks
  // and leaves null and absent figures empty.
  const bool json = format == IndexFormat::kJsonLines;
  std::size_t field = 0;
  const auto name = [&] {
    if (field > 0) line += ',';
    if (json) {
      // The names need no escaping.
      line += '"';
      line += kFields[field];
      line += "\":";
    }
    ++field;
  };
  const auto null = [&] {
    name();
    if (json) line += "null";
  };
  const auto string = [&](std::string_view text) {
    name();
    const std::string converted = IsUtf8(text) ? std::string() : Latin1AsUtf8(text);
    const std::string_view utf8 = converted.empty() ? text : converted;
    json ? AppendJsonString(line, utf8) : AppendCsvField(line, utf8);
  };
  const auto raw = [&](std::string_view text) {
    name();
    line += text;
  };
  const auto boolean = [&](bool value) { raw(value ? "true" : "false"); };
  const auto figure = [&](auto value) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    raw(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  };
  // The shortest text that reads back as the same double; a figure no JSON
  // number can hold is null.
  const auto real = [&](double value) { std::isfinite(value) ? figure(value) : null(); };
  // A tag field, null where the report says "[Not Set]".
  const auto tag = [&](const auto& text) {
    text[0] == '\0' ? null() : string(std::string_view(text, strnlen(text, sizeof text)));
  };

  line += json ? "{" : "";
  string(record.input);
  string(record.report);
  figure(static_cast<int>(record.ok ? kSuccessCode : kFailureCode));
  record.ok ? null() : string(record.error);
  if (record.ok && record.analysis != nullptr) {
    const tolvanex::Mp3Analysis& a = *record.analysis;
    figure(a.fileSize);
    boolean(a.hasId3v1 != 0);
    boolean(a.hasId3v2 != 0);
    tag(a.title);
    tag(a.artist);
    tag(a.album);
    tag(a.year);
    tag(a.genre);
    figure(a.sampleRate);
    figure(a.channels);
    figure(a.averageBitrate);
    figure(a.minBitrate);
    figure(a.maxBitrate);
    boolean(a.isVbr != 0);
    real(a.durationSeconds);
    figure(a.totalFrames);
    figure(a.totalSamples);
    real(tolvanex::FileBitrateKbps(a));
    real(tolvanex::DataRateKBps(a));
  } else if (!json) {
    // Every field has a cell; those a failed input has no figures for are empty.
    for (; field < kFields.size(); ++field) line += ',';
  }
  line += json ? "}\n" : "\r\n";
}

}  // namespace tolvanex_cli
