// tolvanex INPUT.mp3 REPORT.txt: writes the library's report for one MP3 file.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "version.h"
#include "tolvanex/tolvanex.h"
#include "utf8_to_utf16.h"

namespace {

// Kept apart from the help text: a wrong call prints this alone on stderr, --help prints both on
// stdout.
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

int main(int argc, char** argv) {
  // An option counts only as the sole argument; with a second one after it, "--help" is taken as
  // the input path.
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::puts("tolvanex " TOLVANEX_MODULE_VERSION);
    return 0;
  }
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::optional<std::u16string> input = tolvanex_cli::Utf8ToUtf16(argv[1]);
  const std::optional<std::u16string> report = tolvanex_cli::Utf8ToUtf16(argv[2]);
  if (!input || !report) {
    // When both paths are malformed, the input is the one named.
    std::fprintf(stderr, "tolvanex: '%s' is not valid UTF-8\n", !input ? argv[1] : argv[2]);
    return 2;
  }
  // Any result but kSuccessCode becomes exit status 1.
  return Mp3ReportAI(input->c_str(), report->c_str()) == kSuccessCode ? 0 : 1;
}
