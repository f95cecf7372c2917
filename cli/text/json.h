// JSON strings: the one escaper, for the index and for the page, and a
// path's bytes in a form that reads back as the same bytes.
#pragma once

#include <string>
#include <string_view>

namespace tolvanex_cli {

// How a JSON string is written: plain, as the index has it; or safe inside
// an HTML page's <script>, where `<`, `>` and `&` are escaped too (neither
// "</script" nor "<!--" can appear), and U+2028 and U+2029, which older
// scripts took for line ends.
enum class JsonStyle { kPlain, kHtmlSafe };

// Well-formed UTF-8 `text` as a JSON string, quotes included: quotes,
// backslashes and control characters escaped.
void AppendJsonString(std::string& out, std::string_view text, JsonStyle style = JsonStyle::kPlain);

// A path's bytes as a JSON string from which a reader gets the bytes back:
// each byte that is not part of well-formed UTF-8 as the escape \udcXX
// (Python's surrogateescape). With `wtf8`, the three-byte form of a lone
// UTF-16 surrogate (a Windows name's) is that surrogate's own escape.
void AppendJsonPath(std::string& out, std::string_view bytes, bool wtf8);

// A UTF-16 unit as the JSON escape \uXXXX (lower-case hex).
void AppendUnitEscape(std::string& out, unsigned unit);

}  // namespace tolvanex_cli
