// tolvanex INPUT.mp3 REPORT.txt, and tolvanex [-j N] [--quiet] -o DIR PATH...
#include "tool.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <string_view>
#include <thread>

#include "batch.h"
#include "platform.h"
#include "tolvanex/tolvanex.h"
#include "version.h"

namespace tolvanex_cli {
namespace {

constexpr const char* kUsage =
    "Usage: tolvanex INPUT.mp3 REPORT.txt\n"
    "       tolvanex [-j N] [--quiet] [--index FILE] -o DIR PATH...\n";
constexpr const char* kHelp =
    "\n"
    "Examines MP3 files (ID3v2 and ID3v1 tags, sampled MPEG frame headers) and\n"
    "writes a plain-text report on each.\n"
    "\n"
    "The first form reports on INPUT.mp3 in REPORT.txt, creating or overwriting it.\n"
    "\n"
    "The second form reports on every PATH, a file or a folder. A folder is\n"
    "searched at every depth for files whose names end in .mp3 (any case);\n"
    "symbolic links to folders are not followed, links to files are taken.\n"
    "The report on a PATH a/b/song.mp3 is DIR/song.mp3.txt; the report on\n"
    "music/x/y.mp3, found in a PATH music, is DIR/x/y.mp3.txt. Two inputs with\n"
    "one report, or a report that would be an input, stop the run before\n"
    "anything is written. Each input's console lines are printed together, in\n"
    "the order of the PATHs and, within a folder, of the files' paths; at the\n"
    "end standard error has 'N reports written, M failed'.\n"
    "\n"
    "  -o, --output-dir DIR  write the reports under DIR, making folders as needed\n"
    "  -j, --jobs N          analyse N files at once (default: one per hardware thread)\n"
    "  -q, --quiet           print the lines of failed inputs only\n"
    "  --index FILE          also write one record per input, with its report's\n"
    "                        figures, to FILE: JSON Lines for a name ending in\n"
    "                        .jsonl, CSV for .csv\n"
    "  --index-format F      jsonl or csv, whatever FILE's name\n"
    "  --help                show this text\n"
    "  --version             show the version\n"
    "\n"
    "Exit status: 0 every report written, 1 an input got no report, 2 wrong\n"
    "arguments or clashing reports (nothing written), 130 interrupted.\n";

int UsageError() {
  std::fputs(kUsage, stderr);
  return 2;
}

bool LooksLikeOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// The single-file form: the export, as any host calls it.
int ReportOnOne(const std::string& input, const std::string& report) {
  const std::optional<PathString> wideInput = LibraryPath(PathFromText(input).native());
  const std::optional<PathString> wideReport = LibraryPath(PathFromText(report).native());
  if (!wideInput || !wideReport) {
    std::fprintf(stderr, "tolvanex: '%s' is not valid UTF-8\n",
                 !wideInput ? input.c_str() : report.c_str());
    return 2;
  }
  return Mp3ReportAI(wideInput->c_str(), wideReport->c_str()) == kSuccessCode ? 0 : 1;
}

}  // namespace

int RunTool(const std::vector<std::string>& args) {
  // Two arguments that are not options: the single-file form, as it always was.
  if (args.size() == 2 && !LooksLikeOption(args[0]) && !LooksLikeOption(args[1])) {
    return ReportOnOne(args[0], args[1]);
  }

  CLI::App app("tolvanex", "tolvanex");
  app.set_help_flag();
  // "/work/song.mp3" is a path, not a Windows-style option.
  app.allow_windows_style_options(false);
  bool help = false;
  bool version = false;
  BatchOptions batch{};
  std::optional<unsigned> jobs;
  app.add_flag("--help", help);
  app.add_flag("--version", version);
  app.add_option("-o,--output-dir", batch.outputDir);
  app.add_option("-j,--jobs", jobs)->check(CLI::Range(1u, 4096u));
  app.add_flag("-q,--quiet", batch.quiet);
  std::optional<std::string> indexFormat;
  app.add_option("--index", batch.index);
  app.add_option("--index-format", indexFormat);
  app.add_option("PATH", batch.paths);
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    std::fprintf(stderr, "tolvanex: %s\n", error.what());
    return UsageError();
  }

  if (help) {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (version) {
    std::puts("tolvanex " TOLVANEX_MODULE_VERSION);
    return 0;
  }
  const bool indexed = app.count("--index") > 0 || indexFormat;
  if (app.count("--output-dir") == 0) {
    if (batch.paths.size() == 2 && !batch.quiet && !jobs && !indexed) {
      return ReportOnOne(batch.paths[0], batch.paths[1]);
    }
    return UsageError();
  }
  if (batch.paths.empty() || batch.outputDir.empty()) return UsageError();
  if (indexed) {
    // The index's format is known before anything is written.
    const std::optional<IndexFormat> format =
        indexFormat ? IndexFormatNamed(*indexFormat) : IndexFormatOfFile(batch.index);
    if (batch.index.empty() || !format) {
      std::fprintf(stderr, "tolvanex: %s\n",
                   indexFormat
                       ? "--index-format is jsonl or csv, with --index FILE"
                       : "the index file's name ends in .jsonl or .csv (or give --index-format)");
      return UsageError();
    }
    batch.indexFormat = *format;
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  batch.jobs = jobs ? *jobs : (hardware > 0 ? hardware : 1);
  return RunBatch(batch);
}

}  // namespace tolvanex_cli
