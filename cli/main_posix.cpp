// POSIX arguments are bytes; file names are taken as UTF-8.
#include <string>
#include <vector>

#include "tool/tool.h"

int main(int argc, char** argv) {
  return tolvanex_cli::RunTool(std::vector<std::string>(argv + 1, argv + argc));
}
