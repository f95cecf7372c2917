// Numbers as text: the shortest decimal form, and hexadecimal digits.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>

namespace tolvanex_cli {

// A number in its shortest decimal text (std::to_chars).
template <typename Number>
void AppendNumber(std::string& out, Number value) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

// The last `digits` hexadecimal digits of `value`, lower case unless `upper`.
inline void AppendHex(std::string& out, unsigned value, unsigned digits, bool upper = false) {
  const char* const hex = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (unsigned k = digits; k > 0; --k) out += hex[(value >> (4 * (k - 1))) & 0xFu];
}

}  // namespace tolvanex_cli
