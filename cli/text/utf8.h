// UTF-8: the one decoder (a sequence, validation, conversion to UTF-16),
// the encoder, and the Latin-1 fallback of tag text.
#pragma once

#include <cstddef>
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

// Empty when `text` is not well-formed UTF-8.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

// Text as UTF-8: kept when it is UTF-8 already, read as Latin-1 (ID3's
// default encoding) when it is not.
std::string AsUtf8(std::string_view text);

// Each byte of `text` as the Latin-1 letter of its value, in UTF-8.
std::string Latin1AsUtf8(std::string_view text);

// The three-byte form (WTF-8) of a lone UTF-16 surrogate at `at`: 3, with
// the surrogate in `unit`; 0 when there is none there.
std::size_t LoneSurrogateAt(std::string_view bytes, std::size_t at, unsigned& unit);

}  // namespace tolvanex_cli
