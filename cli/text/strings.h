// Text put together from pieces, the one case-insensitive suffix test, and
// the test of a text file's last lines.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tolvanex_cli {

// Text from pieces, appended in turn.
inline std::string Join(std::initializer_list<std::string_view> pieces) {
  std::size_t length = 0;
  for (const std::string_view piece : pieces) length += piece.size();
  std::string text;
  text.reserve(length);
  for (const std::string_view piece : pieces) text.append(piece);
  return text;
}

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

// True when the bytes `tail` end with `lines`, each "\n" of `lines`
// matching "\n" or "\r\n" (a file written in text mode on Windows).
inline bool EndsWithLines(std::string_view tail, std::string_view lines) {
  std::string bare;
  bare.reserve(tail.size());
  for (std::size_t k = 0; k < tail.size(); ++k) {
    if (tail[k] != '\r' || k + 1 == tail.size() || tail[k + 1] != '\n') bare += tail[k];
  }
  return std::string_view(bare).ends_with(lines);
}

}  // namespace tolvanex_cli
