// Text as the page shows it: any bytes made safe to show (their picture or
// U+FFFD, and a tip that spells them out), HTML escapes, figures and counts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace tolvanex_cli {

// `bytes` as the page shows them: a byte that is no part of well-formed
// UTF-8 as U+FFFD (a WTF-8 lone surrogate, with `wtf8`, as one), a control
// character as its picture (U+2400 on), a direction mark as its number
// ([U+202E]). When any was replaced, `tip` spells the name out: the text as
// it is, the rest as \xe9 (or \ud800, \u202e) escapes.
void ShowBytes(std::string_view bytes, bool wtf8, std::string& shown, std::string& tip);

// Tag bytes (UTF-8, or Latin-1 made UTF-8) as the page shows them.
std::string ShownTag(std::string_view bytes);
// UTF-8 text as the page shows it, on one line: a control character as its
// picture, a direction mark as its number, a stray byte as U+FFFD.
std::string ShownText(std::string_view utf8);
template <std::size_t N>
std::string ShownTag(const char (&field)[N]) {
  return ShownTag(
      std::string_view(field, static_cast<std::size_t>(std::find(field, field + N, '\0') - field)));
}

// Text in HTML, as text whatever it holds.
void AppendHtml(std::string& out, std::string_view text);

// A figure to two places, trailing zeros left off; null when it is none.
void AppendFigure(std::string& out, double value);

// A count with its thousands grouped: 10,000.
std::string Grouped(std::size_t value);

}  // namespace tolvanex_cli
