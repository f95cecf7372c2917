// The tool's work, apart from how the platform hands over its arguments.
#pragma once

#include <string>
#include <vector>

namespace tolvanex_cli {

// Runs the tool on the arguments after the program name, each as UTF-8 text
// (on POSIX, the argument's own bytes); returns the exit status.
int RunTool(const std::vector<std::string>& args);

}  // namespace tolvanex_cli
