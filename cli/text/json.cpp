// The JSON string escaper and the path form.
#include "text/json.h"

#include <cstdint>

#include "text/numbers.h"
#include "text/utf8.h"

namespace tolvanex_cli {
namespace {

// One byte below 0x80 as JSON has it: quotes, backslashes and control bytes
// escaped, and in the HTML-safe style `<`, `>` and `&` too.
void AppendJsonAscii(std::string& out, char c, JsonStyle style) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  const auto byte = static_cast<std::uint8_t>(c);
  const bool markup = style == JsonStyle::kHtmlSafe && (c == '<' || c == '>' || c == '&');
  if (byte >= 0x20 && !markup) {
    out += c;
    return;
  }
  AppendUnitEscape(out, byte);
}

bool NeedsEscape(std::uint8_t byte, JsonStyle style) {
  if (byte < 0x20 || byte == '"' || byte == '\\') return true;
  return style == JsonStyle::kHtmlSafe &&
         (byte == '<' || byte == '>' || byte == '&' || byte == 0xE2);
}

}  // namespace

void AppendUnitEscape(std::string& out, unsigned unit) {
  out += "\\u";
  AppendHex(out, unit, 4);
}

void AppendJsonString(std::string& out, std::string_view text, JsonStyle style) {
  out += '"';
  // Runs of plain bytes go out whole.
  std::size_t plain = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const auto byte = static_cast<std::uint8_t>(text[k]);
    if (!NeedsEscape(byte, style)) continue;
    if (byte == 0xE2) {
      // U+2028 and U+2029 (E2 80 A8, E2 80 A9); any other E2 lead is plain.
      if (text.size() - k < 3 || text[k + 1] != '\x80' ||
          (text[k + 2] != '\xA8' && text[k + 2] != '\xA9')) {
        continue;
      }
      out.append(text, plain, k - plain);
      AppendUnitEscape(out, text[k + 2] == '\xA8' ? 0x2028u : 0x2029u);
      k += 2;
      plain = k + 1;
      continue;
    }
    out.append(text, plain, k - plain);
    AppendJsonAscii(out, text[k], style);
    plain = k + 1;
  }
  out.append(text, plain, text.size() - plain);
  out += '"';
}

void AppendJsonPath(std::string& out, std::string_view bytes, bool wtf8) {
  out += '"';
  char32_t code = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<std::uint8_t>(bytes[at]);
    if (byte < 0x80) {
      // A run of plain ASCII goes out whole.
      std::size_t end = at;
      while (end < bytes.size()) {
        const auto next = static_cast<std::uint8_t>(bytes[end]);
        if (next >= 0x80 || NeedsEscape(next, JsonStyle::kPlain)) break;
        ++end;
      }
      if (end > at) {
        out.append(bytes, at, end - at);
        at = end;
        continue;
      }
      AppendJsonAscii(out, bytes[at], JsonStyle::kPlain);
      ++at;
      continue;
    }
    const std::size_t length = Utf8SequenceAt(bytes, at, code);
    if (length > 0) {
      out.append(bytes, at, length);
      at += length;
      continue;
    }
    unsigned unit = 0;
    if (wtf8 && LoneSurrogateAt(bytes, at, unit) > 0) {
      AppendUnitEscape(out, unit);
      at += 3;
      continue;
    }
    AppendUnitEscape(out, 0xDC00u | byte);
    ++at;
  }
  out += '"';
}

}  // namespace tolvanex_cli
