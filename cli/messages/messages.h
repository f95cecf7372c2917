// The tool's one voice on standard error: its warnings and errors, each one
// line after "tolvanex: ", a usage error with the usage lines, and the
// summary of a run.
#pragma once

#include <string_view>

namespace tolvanex_cli {

// The usage lines, as --help and every usage error show them.
extern const char kUsage[];

// "tolvanex: TEXT" on a line of its own.
void Warn(std::string_view text);

// A usage error: its reason as Warn tells it, then the usage lines; returns
// 2, the exit status of a usage error.
int UsageError(std::string_view reason);

// A line of the tool's own without its name (a run's summary).
void Say(std::string_view line);

}  // namespace tolvanex_cli
