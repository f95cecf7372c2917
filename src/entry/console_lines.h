// The console lines of a call, and how each goes out: in one piece.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "platform/path_conversion.h"
#include "tolvanex/report_call.h"

namespace tolvanex::console_lines {

inline constexpr std::string_view kCannotOpen = "Error: Cannot open file '";
inline constexpr std::string_view kAnalyzing = "Analyzing MP3 file: ";
inline constexpr std::string_view kInvalidFormat =
    "Error: Could not read MP3 file or invalid format";
inline constexpr std::string_view kWriting = "Writing report to: ";
inline constexpr std::string_view kCannotWrite = "Error: Cannot write report file '";
inline constexpr std::string_view kGenerated = "Report generated successfully!";

// Writes `before`, the path and `after` as one line. A line with a path that
// fits the narrow buffers is built on the stack.
inline void Say(const ConsoleSink& console, std::string_view before, std::string_view path = {},
                std::string_view after = {}) {
  char line[kNarrowPathSize + 64];
  const std::size_t length = before.size() + path.size() + after.size();
  if (length <= sizeof line) {
    char* end = line;
    for (const std::string_view part : {before, path, after}) {
      if (part.empty()) continue;  // an empty view may have no data to copy from
      std::memcpy(end, part.data(), part.size());
      end += part.size();
    }
    console.write(console.context, line, length);
    return;
  }
  std::string whole;
  whole.reserve(length);
  whole.append(before).append(path).append(after);
  console.write(console.context, whole.data(), whole.size());
}

}  // namespace tolvanex::console_lines
