/*
 * Checks and converts text between UTF-8, UTF-16 and Latin-1, and writes JSON strings. Validation,
 * the UTF-16 conversion and the path writer step through their input with one decoder, and a
 * length of 0 from it means the bytes there are not well-formed. The two JSON writers treat such
 * bytes differently: the text writer rereads the whole string as Latin-1, while the path writer
 * escapes just the offending bytes. No state is kept between calls; the writers append to the
 * caller's string.
 */
#include "text.h"

#include <cstdint>

namespace tolvanex_cli {

// `at` must be below text.size(), since the lead byte is read unchecked. `code` is written only on
// success.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, char32_t& code) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t c = 0;
  char32_t least = 0;
  // C0 and C1 could only begin overlong forms, and 80 to BF are continuation bytes, so none of
  // them is a lead. E2 82 AC starts with c = 2, then becomes 0x82, then 0x20AC.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  // Must precede the loop, which reads up to `length` bytes without a bound of its own.
  if (text.size() - at < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<std::uint8_t>(text[at + k]);
    if ((next & 0xC0u) != 0x80u) return 0;
    c = (c << 6) | (next & 0x3Fu);
  }
  // The lead byte alone can't rule these out: E0 80 80 decodes to 0, below 0x800; ED A0 80 to the
  // surrogate D800; F4 90 80 80 to 0x110000.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  code = c;
  return length;
}

bool IsUtf8(std::string_view text) {
  char32_t code = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceAt(text, at, code);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t c) {
  const auto byte = [](char32_t v) { return static_cast<char>(static_cast<unsigned char>(v)); };
  if (c < 0x80) {
    out += byte(c);
  } else if (c < 0x800) {
    out += byte(0xC0 | (c >> 6));
    out += byte(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += byte(0xE0 | (c >> 12));
    out += byte(0x80 | ((c >> 6) & 0x3F));
    out += byte(0x80 | (c & 0x3F));
  } else {
    out += byte(0xF0 | (c >> 18));
    out += byte(0x80 | ((c >> 12) & 0x3F));
    out += byte(0x80 | ((c >> 6) & 0x3F));
    out += byte(0x80 | (c & 0x3F));
  }
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Enough for any input: one to three bytes become one unit, four bytes become two.
  out.reserve(text.size());
  char32_t c = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceAt(text, at, c);
    if (length == 0) return std::nullopt;
    at += length;
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600: the upper ten bits give D83D, the lower ten DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FFu)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string Latin1AsUtf8(std::string_view text) {
  // Each byte as the Latin-1 letter of its value.
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      // E9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

std::string AsUtf8(std::string_view text) {
  return IsUtf8(text) ? std::string(text) : Latin1AsUtf8(text);
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

// One ASCII byte as JSON has it: quotes, backslashes and control bytes escaped.
void AppendJsonAscii(std::string& out, char c) {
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
  if (byte >= 0x20) {
    out += c;
    return;
  }
  out += "\\u00";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

}  // namespace

void AppendUnitEscape(std::string& out, unsigned unit) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xFu];
}

std::size_t LoneSurrogateAt(std::string_view bytes, std::size_t at, unsigned& unit) {
  if (bytes.size() - at < 3 || static_cast<std::uint8_t>(bytes[at]) != 0xED) return 0;
  const auto second = static_cast<std::uint8_t>(bytes[at + 1]);
  const auto third = static_cast<std::uint8_t>(bytes[at + 2]);
  if (second < 0xA0 || second > 0xBF || (third & 0xC0u) != 0x80u) return 0;
  // ED A0 80 gives D800 and ED BF BF gives DFFF, the ends of the surrogate range.
  unit = 0xD000u | ((second & 0x3Fu) << 6) | (third & 0x3Fu);
  return 3;
}

void AppendJsonText(std::string& out, std::string_view text) {
  const bool utf8 = IsUtf8(text);
  // Declared outside the choice below because `valid` may point into it until the last append.
  const std::string converted = utf8 ? std::string() : Latin1AsUtf8(text);
  const std::string_view valid = utf8 ? text : std::string_view(converted);
  out += '"';
  // Runs of plain bytes go out whole.
  std::size_t plain = 0;
  for (std::size_t k = 0; k < valid.size(); ++k) {
    const auto byte = static_cast<std::uint8_t>(valid[k]);
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    out.append(valid, plain, k - plain);
    AppendJsonAscii(out, valid[k]);
    plain = k + 1;
  }
  out.append(valid, plain, valid.size() - plain);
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
        // Stopping on the very first byte leaves `end` equal to `at`, which sends that byte to the
        // escape below.
        if (next < 0x20 || next >= 0x80 || next == '"' || next == '\\') break;
        ++end;
      }
      if (end > at) {
        out.append(bytes, at, end - at);
        at = end;
        continue;
      }
      AppendJsonAscii(out, bytes[at]);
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
