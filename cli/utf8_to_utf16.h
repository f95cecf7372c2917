// UTF-8 command-line arguments to the UTF-16 paths the library takes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvanex_cli {

// Empty when `text` is not well-formed UTF-8 (overlong forms, surrogates and
// values past U+10FFFF included).
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

}  // namespace tolvanex_cli
