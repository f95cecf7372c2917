// Text helpers of the tool: the one UTF-8 decoder (conversion, validation,
// the Latin-1 fallback of tag text), the one case-insensitive suffix test,
// and text joined from pieces.
#pragma once

#include <charconv>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace tolvanex_cli {

// The length of the well-formed UTF-8 sequence at `at` in `text`, its code
// point in `code`; 0 when there is none there (a stray or cut-short byte, an
// overlong form, a surrogate, a value past U+10FFFF).
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, char32_t& code);

bool IsUtf8(std::string_view text);

// Code point `c` as UTF-8 (a lone surrogate in the three bytes it would take).
void AppendUtf8(std::string& out, char32_t c);

// A number in its shortest decimal text (std::to_chars).
template <typename Number>
void AppendNumber(std::string& out, Number value) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

// Empty when `text` is not well-formed UTF-8.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

// Text as UTF-8: kept when it is UTF-8 already, read as Latin-1 (ID3's
// default encoding) when it is not.
std::string AsUtf8(std::string_view text);

// Each byte of `text` as the Latin-1 letter of its value, in UTF-8.
std::string Latin1AsUtf8(std::string_view text);

// `text` as a JSON string, quotes included, with quotes, backslashes and
// control characters escaped. Text that is not UTF-8 is read as Latin-1.
void AppendJsonText(std::string& out, std::string_view text);

// A UTF-16 unit as the JSON escape \uXXXX (lower-case hex).
void AppendUnitEscape(std::string& out, unsigned unit);

// The three-byte form (WTF-8) of a lone UTF-16 surrogate at `at`: 3, with
// the surrogate in `unit`; 0 when there is none there.
std::size_t LoneSurrogateAt(std::string_view bytes, std::size_t at, unsigned& unit);

// A path's bytes as a JSON string from which a reader gets the bytes back:
// each byte that is not part of well-formed UTF-8 as the escape \udcXX
// (Python's surrogateescape). With `wtf8`, the three-byte form of a lone
// UTF-16 surrogate (a Windows name's) is that surrogate's own escape.
void AppendJsonPath(std::string& out, std::string_view bytes, bool wtf8);

// True when `text` ends in `suffix` (lower-case ASCII), ASCII letters
// compared in any case.
template <typename Char>
bool EndsWithIgnoringCase(std::basic_string_view<Char> text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::size_t start = text.size() - suffix.size();
  for (std::size_t k = 0; k < suffix.size(); ++k) {
    Char c = text[start + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<Char>(c - 'A' + 'a');
    if (c != static_cast<Char>(static_cast<unsigned char>(suffix[k]))) return false;
  }
  return true;
}

// Text from pieces, appended in turn.
inline std::string Join(std::initializer_list<std::string_view> pieces) {
  std::size_t length = 0;
  for (const std::string_view piece : pieces) length += piece.size();
  std::string text;
  text.reserve(length);
  for (const std::string_view piece : pieces) text.append(piece);
  return text;
}

}  // namespace tolvanex_cli
