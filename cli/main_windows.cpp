// Windows hands over UTF-16 arguments, which go to the library unchanged.
#include "tool.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<tolvanex_cli::Argument> args;
  for (int i = 1; i < argc; ++i) {
    // Options are ASCII; the text of any other character does not matter.
    std::string text;
    for (const wchar_t* c = argv[i]; *c != L'\0'; ++c) text += *c < 0x80 ? static_cast<char>(*c) : '?';
    args.push_back({text, tolvanex_cli::PathString(argv[i])});
  }
  return tolvanex_cli::RunTool(args);
}
