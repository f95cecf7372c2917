// The tool's work, apart from how the platform hands over its arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tolvanex/tolvanex.h"

namespace tolvanex_cli {

using PathString = std::basic_string<TolvanexPathChar>;

// One command-line argument: its text for options and messages, and the
// library path it gives (empty when it is not valid text).
struct Argument {
  std::string text;
  std::optional<PathString> path;
};

// Runs the tool on the arguments after the program name; returns the exit status.
int RunTool(const std::vector<Argument>& args);

}  // namespace tolvanex_cli
