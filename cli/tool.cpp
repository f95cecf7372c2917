// tolvanex INPUT.mp3 REPORT.txt, and tolvanex [-j N] [--quiet] -o DIR PATH...
#include "tool.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "batch_run.h"
#include "platform.h"
#include "tolvanex/report_call.h"
#include "version.h"

namespace tolvanex_cli {
namespace {

// Shared by UsageError, which prints it to standard error, and by Help, so both show the same
// forms.
constexpr const char* kUsage =
    "Usage: tolvanex INPUT.mp3 REPORT.txt\n"
    "       tolvanex [-j N] [--quiet] [--index FILE] -o DIR PATH...\n";

// --help: the usage lines, then each option as CLI11 lists it; the long
// reference is the man page.
class Help : public CLI::Formatter {
 public:
  Help() { column_width(24); }
  std::string make_usage(const CLI::App*, std::string) const override { return kUsage; }
  // The pieces are put together here to set their order, usage first. Positional arguments get no
  // section of their own, so PATH is explained by the usage lines and the description alone.
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override {
    return make_usage(app, name) + "\n" + make_description(app) + make_groups(app, mode) + "\n" +
           make_footer(app);
  }
};

int UsageError() {
  std::fputs(kUsage, stderr);
  return 2;
}

// A lone "-" has size 1 and counts as a path.
bool LooksLikeOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

void WriteToStandardOutput(void*, const char* text, std::size_t length) {
  std::fwrite(text, 1, length, stdout);
}

// The single-file form: the export's own call, as any host makes it.
int ReportOnOne(const std::string& input, const std::string& report) {
  // These optionals own the converted text, so they have to live until ReportOnMp3 has returned:
  // it is given bare pointers into them. When neither path converts, the message names the input.
  const std::optional<PathString> wideInput = LibraryPath(PathFromText(input).native());
  const std::optional<PathString> wideReport = LibraryPath(PathFromText(report).native());
  if (!wideInput || !wideReport) {
    std::fprintf(stderr, "tolvanex: '%s' is not valid UTF-8\n",
                 !wideInput ? input.c_str() : report.c_str());
    return 2;
  }
  // Failure is the starting value and also what an exception turns into, so nothing thrown by the
  // call leaves this function and the exit status becomes 1.
  std::int32_t result = kFailureCode;
  try {
    result = tolvanex::ReportOnMp3(wideInput->c_str(), wideReport->c_str(),
                                   {WriteToStandardOutput, nullptr});
  } catch (...) {
    result = kFailureCode;
  }
  // Sends out the lines that WriteToStandardOutput left in the buffer, after a failed call too.
  std::fflush(stdout);
  return result == kSuccessCode ? 0 : 1;
}

}  // namespace

int RunTool(const std::vector<std::string>& args) {
  CLI::App app(
      "Examines MP3 files (ID3v2 and ID3v1 tags, sampled MPEG frame headers) and\n"
      "writes a plain-text report on each: INPUT.mp3's in REPORT.txt, or every\n"
      "PATH's (a file, or a folder searched for .mp3 files) under DIR.",
      "tolvanex");
  app.formatter(std::make_shared<Help>());
  app.footer(
      "Exit status: 0 every report written, 1 an input got no report, 2 wrong\n"
      "arguments or clashing reports (nothing written), 130 interrupted.\n"
      "The manual page tolvanex(1) tells the rest.");
  // Called with no name, this removes CLI11's built-in help flag. The name --help is then free for
  // the plain flag added below, which sets a variable instead of ending the parse with an
  // exception.
  app.set_help_flag();
  // "/work/song.mp3" is a path, not a Windows-style option.
  app.allow_windows_style_options(false);
  bool help = false;
  bool version = false;
  // The options below are bound to these variables by reference and filled in by `app.parse`, so
  // they must outlive it. The two optionals stay empty when their option is not given.
  BatchOptions batch{};
  std::optional<unsigned> jobs;
  std::optional<std::string> indexFormat;
  app.add_option("-o,--output-dir", batch.request.outputDir,
                 "write the reports under DIR, making folders as needed")
      ->option_text("DIR");
  // The range is tested during the parse, so 0 or 5000 ends in the ParseError handler below.
  app.add_option("-j,--jobs", jobs, "analyse N files at once (default: the hardware threads)")
      ->option_text("N")
      ->check(CLI::Range(1u, 4096u));
  app.add_flag("-q,--quiet", batch.quiet, "print the lines of failed inputs only");
  app.add_option("--index", batch.request.index,
                 "also write one record per input to FILE (.jsonl or .csv)")
      ->option_text("FILE");
  app.add_option("--index-format", indexFormat, "jsonl or csv, whatever FILE's name")
      ->option_text("F");
  app.add_flag("--help", help, "show this text");
  app.add_flag("--version", version, "show the version");
  app.add_option("PATH", batch.request.paths);

  // Two arguments that are not options: the single-file form, as it always was.
  const bool single = args.size() == 2 && !LooksLikeOption(args[0]) && !LooksLikeOption(args[1]);
  // Without a parse the flags and `batch` keep their defaults, so the help and version branches
  // are passed over.
  if (!single) {
    try {
      // CLI11 takes a vector of arguments last one first, so the order is turned round; in the
      // given order, options and their values would be mismatched.
      std::vector<std::string> reversed(args.rbegin(), args.rend());
      app.parse(reversed);
    } catch (const CLI::ParseError& error) {
      std::fprintf(stderr, "tolvanex: %s\n", error.what());
      return UsageError();
    }
  }
  if (help) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  }
  if (version) {
    std::puts("tolvanex " TOLVANEX_MODULE_VERSION);
    return 0;
  }
  // Counting the option, not looking at its value, makes `--index ''` an indexed run, which is
  // then refused below for its empty name.
  const bool indexed = app.count("--index") > 0 || indexFormat;
  // A parsed command line can also come down to two bare paths: `-- -a.mp3 r.txt` has three
  // arguments, and the "--" lets a name begin with a dash.
  if (single || (app.count("--output-dir") == 0 && batch.request.paths.size() == 2 &&
                 !batch.quiet && !jobs && !indexed)) {
    return single ? ReportOnOne(args[0], args[1])
                  : ReportOnOne(batch.request.paths[0], batch.request.paths[1]);
  }
  // From here on it is the batch form, which needs a folder that is not empty and at least one
  // path.
  if (app.count("--output-dir") == 0 || batch.request.paths.empty() ||
      batch.request.outputDir.empty()) {
    return UsageError();
  }
  if (indexed) {
    // The index's format is known before anything is written.
    const std::optional<IndexFormat> format =
        indexFormat ? IndexFormatNamed(*indexFormat) : IndexFormatOfFile(batch.request.index);
    // `--index-format` without `--index` arrives here with an empty name and gets the first
    // message, as does a format name that is not known.
    if (batch.request.index.empty() || !format) {
      std::fprintf(stderr, "tolvanex: %s\n",
                   indexFormat
                       ? "--index-format is jsonl or csv, with --index FILE"
                       : "the index file's name ends in .jsonl or .csv (or give --index-format)");
      return UsageError();
    }
    batch.indexFormat = *format;
  }
  // The standard lets this be 0 when the number cannot be told; one job is then used.
  const unsigned hardware = std::thread::hardware_concurrency();
  batch.jobs = jobs ? *jobs : (hardware > 0 ? hardware : 1);
  return RunBatch(batch);
}

}  // namespace tolvanex_cli
