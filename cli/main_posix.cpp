// POSIX arguments are UTF-8 bytes; the library takes UTF-16.
#include "tool.h"
#include "utf8_to_utf16.h"

int main(int argc, char** argv) {
  std::vector<tolvanex_cli::Argument> args;
  for (int i = 1; i < argc; ++i) args.push_back({argv[i], tolvanex_cli::Utf8ToUtf16(argv[i])});
  return tolvanex_cli::RunTool(args);
}
