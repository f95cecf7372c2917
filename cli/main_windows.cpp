// Windows hands over UTF-16 arguments; the tool works in UTF-8 and gives
// the library UTF-16 again, exactly as it came.
#include <windows.h>

#include <string>
#include <vector>

#include "messages/messages.h"
#include "tool/tool.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argv[i], -1, nullptr, 0,
                                           nullptr, nullptr);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length <= 0 || WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argv[i], -1, text.data(),
                                           length, nullptr, nullptr) != length) {
      tolvanex_cli::Warn("argument " + std::to_string(i) + " is not valid UTF-16");
      return 2;
    }
    text.pop_back();  // the terminating zero
    args.push_back(std::move(text));
  }
  return tolvanex_cli::RunTool(args);
}
