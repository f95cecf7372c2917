// tolvanex INPUT.mp3 REPORT.txt: writes the library's report for one MP3 file.
#include "tool.h"

#include <cstdio>
#include <string_view>

#include "version.h"

namespace tolvanex_cli {
namespace {

constexpr const char* kUsage = "Usage: tolvanex INPUT.mp3 REPORT.txt\n";
constexpr const char* kHelp =
    "Examines an MP3 file (ID3v2 and ID3v1 tags, sampled MPEG frame headers)\n"
    "and writes a plain-text report to REPORT.txt, creating or overwriting it.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Exit status: 0 report written, 1 no report, 2 wrong arguments.\n";

}  // namespace

int RunTool(const std::vector<Argument>& args) {
  if (args.size() == 1 && args[0].text == "--help") {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (args.size() == 1 && args[0].text == "--version") {
    std::puts("tolvanex " TOLVANEX_MODULE_VERSION);
    return 0;
  }
  if (args.size() != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  for (const Argument& arg : args) {
    if (!arg.path) {
      std::fprintf(stderr, "tolvanex: '%s' is not valid UTF-8\n", arg.text.c_str());
      return 2;
    }
  }
  return Mp3ReportAI(args[0].path->c_str(), args[1].path->c_str()) == kSuccessCode ? 0 : 1;
}

}  // namespace tolvanex_cli
