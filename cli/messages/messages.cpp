// What the tool says on standard error, in one place.
#include "messages/messages.h"

#include <cstdio>
#include <string>

namespace tolvanex_cli {

const char kUsage[] =
    "Usage: tolvanex INPUT.mp3 REPORT.txt\n"
    "       tolvanex [-j N] [--quiet] [--full-scan] [-o DIR] [--index FILE [--update]]\n"
    "                [--overview PAGE.html] PATH...\n";

// The line is built whole and written with one call by its length, so the text needs no
// terminating zero and a percent sign in it stays as it is.
void Warn(std::string_view text) {
  std::string line = "tolvanex: ";
  line.append(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Returns the status so that a caller can end with it.
int UsageError(std::string_view reason) {
  Warn(reason);
  std::fputs(kUsage, stderr);
  return 2;
}

void Say(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace tolvanex_cli
