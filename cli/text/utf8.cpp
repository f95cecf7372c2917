// UTF-8 decoding, encoding and the Latin-1 fallback.
#include "text/utf8.h"

#include <cstdint>
#include <cstring>

namespace tolvanex_cli {

std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, char32_t& code) {
  // `at` must be below the text's size, as nothing here tests it. `code` is written only when a
  // length is returned.
  const auto lead = static_cast<std::uint8_t>(text[at]);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t c = 0;
  // The smallest code point that needs this length, for catching overlong forms. Leads C0 and C1
  // could start nothing else, and F5 and up would pass U+10FFFF, so the ranges below leave them
  // out.
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<std::uint8_t>(text[at + k]);
    if ((next & 0xC0u) != 0x80u) return 0;
    c = (c << 6) | (next & 0x3Fu);
  }
  // E0 80 80 decodes to 0, below 0x800; ED A0 80 to the surrogate D800; F4 90 80 80 to 0x110000.
  // All three are refused here.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  code = c;
  return length;
}

bool IsUtf8(std::string_view text) {
  char32_t code = 0;
  for (std::size_t at = 0; at < text.size();) {
    // Runs of ASCII eight bytes at a time.
    while (text.size() - at >= 8) {
      // memcpy reads the bytes whatever their alignment, and the mask tests the top bit of each,
      // so byte order makes no difference.
      std::uint64_t eight = 0;
      std::memcpy(&eight, text.data() + at, 8);
      if ((eight & 0x8080808080808080u) != 0) break;
      at += 8;
    }
    if (at == text.size()) break;
    // A last few ASCII bytes, or the first byte of a run that is not ASCII.
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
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
    // U+20AC goes out as E2 82 AC: the top 4 bits, then 6 and 6.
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
  // Enough for any input: a sequence of one to three bytes gives one unit, and one of four bytes
  // gives two.
  out.reserve(text.size());
  char32_t c = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceAt(text, at, c);
    if (length == 0) return std::nullopt;
    at += length;
    if (c >= 0x10000) {
      // U+1F600 less 0x10000 is F600: its upper bits, 3D, give D83D and its lower ten, 200, give
      // DE00.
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
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      // Byte E9 becomes C3 A9. Two bytes are the most one input byte takes, hence the doubled
      // reserve.
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

std::string AsUtf8(std::string_view text) {
  // The choice is made for the whole text: one malformed byte makes all of it Latin-1, and a valid
  // two-byte sequence elsewhere in it then reads as two letters.
  return IsUtf8(text) ? std::string(text) : Latin1AsUtf8(text);
}

std::size_t LoneSurrogateAt(std::string_view bytes, std::size_t at, unsigned& unit) {
  // Lead ED covers D000 to DFFF, and a second byte from A0 up leaves the surrogates: ED A0 80
  // gives D800, ED BF BF gives DFFF. Utf8SequenceAt refuses these same bytes, so AppendJsonPath
  // can ask here after it.
  if (bytes.size() - at < 3 || static_cast<std::uint8_t>(bytes[at]) != 0xED) return 0;
  const auto second = static_cast<std::uint8_t>(bytes[at + 1]);
  const auto third = static_cast<std::uint8_t>(bytes[at + 2]);
  if (second < 0xA0 || second > 0xBF || (third & 0xC0u) != 0x80u) return 0;
  unit = 0xD000u | ((second & 0x3Fu) << 6) | (third & 0x3Fu);
  return 3;
}

}  // namespace tolvanex_cli
