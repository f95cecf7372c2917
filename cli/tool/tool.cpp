// The options, and the choice between the single-file form and the batch
// form, with its index, its update and its page.
#include "tool/tool.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "batch/run.h"
#include "index/index.h"
#include "messages/messages.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "tool/single_file.h"
#include "version.h"

namespace tolvanex_cli {
namespace {

// --help: the usage lines, then each option as CLI11 lists it; the long
// reference is the man page.
class Help : public CLI::Formatter {
 public:
  // Width of the column that holds the option names, ahead of their descriptions.
  Help() { column_width(24); }
  std::string make_usage(const CLI::App*, std::string) const override { return kUsage; }
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override {
    // PATH is positional and make_groups lists named options, so it appears in the usage and the
    // description but not in the list.
    return make_usage(app, name) + "\n" + make_description(app) + make_groups(app, mode) + "\n" +
           make_footer(app);
  }
};

// -j's value: a whole number from 1 to 4096.
std::optional<unsigned> JobsFrom(const std::string& text) {
  // At most four digits reach std::stoul, so it can neither throw nor overflow. "+5", "-1" and
  // "5x" fail the digit test; "0008" passes as 8, while "00008" is too long. The range test below
  // then stops 0 and 4097 to 9999.
  if (text.empty() || text.size() > 4 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const unsigned value = static_cast<unsigned>(std::stoul(text));
  if (value < 1 || value > 4096) return std::nullopt;
  return value;
}

}  // namespace

// Parses first, then settles help and version, the single-file form, and last the batch form. Each
// refusal returns before ReportOnOne or RunBatch is called, so a wrong command line starts no
// work.
int RunTool(const std::vector<std::string>& args) {
  CLI::App app(
      "Examines MP3 files (ID3v2 and ID3v1 tags, sampled MPEG frame headers) and\n"
      "writes a plain-text report on each: INPUT.mp3's in REPORT.txt, or every\n"
      "PATH's (a file, or a folder searched for .mp3 files) under DIR; with\n"
      "--index, one record of figures per input in FILE, and with --overview\n"
      "the library at a glance, with or without -o.",
      "tolvanex");
  app.formatter(std::make_shared<Help>());
  app.footer(
      "Exit status: 0 every input reported on, 1 an input failed, 2 wrong\n"
      "arguments, clashing reports or a place that cannot be written (nothing\n"
      "written), 130 interrupted. The manual page tolvanex(1) tells the rest.");
  // With no name given, CLI11's own help flag goes away; adding --help below would otherwise clash
  // with it.
  app.set_help_flag();
  // "/work/song.mp3" is a path, not a Windows-style option.
  app.allow_windows_style_options(false);
  bool help = false;
  bool version = false;
  BatchOptions batch{};
  // Kept as text, so that JobsFrom decides what is a number and the message can quote what was
  // typed.
  std::optional<std::string> jobsText;
  std::optional<std::string> indexFormat;
  app.add_option("-o,--output-dir", batch.request.outputDir,
                 "write the reports under DIR, making folders as needed")
      ->option_text("DIR");
  app.add_option("-j,--jobs", jobsText, "analyse N files at once (default: the CPUs it may use)")
      ->option_text("N");
  app.add_flag("-q,--quiet", batch.quiet, "print the lines of failed inputs only");
  app.add_option("--index", batch.request.index,
                 "also write a record per input to FILE (.jsonl, .csv)")
      ->option_text("FILE");
  app.add_option("--index-format", indexFormat, "jsonl or csv, whatever FILE's name")
      ->option_text("F");
  app.add_flag("--update", batch.update, "read FILE first; analyse only inputs that changed");
  app.add_flag("--full-scan", batch.fullScan,
               "read every input whole, walking every frame, for exact stream figures");
  app.add_option("--overview", batch.request.overview, "also draw the library on one HTML page")
      ->option_text("PAGE");
  app.add_flag("--help", help, "show this text");
  app.add_flag("--version", version, "show the version");
  app.add_option("PATH", batch.request.paths);

  // ArgumentMismatch is a kind of ParseError, so its handler has to stand first; in the other
  // order the general one would take both.
  try {
    // CLI11 expects a vector of arguments in reverse, with the first one at the back.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::ArgumentMismatch& error) {
    // "--jobs: 1 required TEXT missing": the option, and what it takes.
    const std::string what = error.what();
    // The first entry spells out std::pair and so settles the list's type; the bare braces after
    // it follow.
    for (const auto& [option, value] : {std::pair{"--output-dir", "-o takes DIR"},
                                        {"--jobs", "-j takes N"},
                                        {"--index-format", "--index-format takes jsonl or csv"},
                                        {"--overview", "--overview takes PAGE"},
                                        {"--index", "--index takes FILE"}}) {
      // A test of the beginning only. The colon keeps "--index" from matching a message that
      // starts "--index-format:", so the order of the list does not matter.
      if (what.rfind(std::string(option) + ":", 0) == 0) {
        return UsageError(std::string(value) + ", which is missing");
      }
    }
    return UsageError(what);
  } catch (const CLI::ParseError& error) {
    return UsageError(error.what());
  }
  if (help || version) {
    // Any second argument is refused, which covers --help and --version given together; the
    // message then names --help. An argument the parser rejects has already been reported above.
    if (args.size() > 1) {
      return UsageError(std::string(help ? "--help" : "--version") + " takes no other arguments");
    }
    if (help) {
      std::fputs(app.help().c_str(), stdout);
    } else {
      std::puts("tolvanex " TOLVANEX_MODULE_VERSION);
    }
    return 0;
  }
  std::optional<unsigned> jobs;
  if (jobsText) {
    jobs = JobsFrom(*jobsText);
    // After this line an empty `jobs` means that -j was not given.
    if (!jobs) return UsageError("-j takes a whole number from 1 to 4096, not '" + *jobsText + "'");
  }
  // --index-format or --update alone counts as indexed too. It then meets the "needs --index FILE"
  // message below instead of slipping into the single-file form with its option ignored.
  const bool indexed = app.count("--index") > 0 || indexFormat || batch.update;
  const bool drawn = app.count("--overview") > 0;
  const std::vector<std::string>& paths = batch.request.paths;
  // The batch form writes reports (-o), an index, a page, or more of them;
  // two paths and nothing else are the single-file form.
  if (app.count("--output-dir") == 0 && !indexed && !drawn) {
    const bool batchOnly = batch.quiet || jobs || batch.fullScan;
    // Folders are not looked for here, since ReportOnOne makes that test itself for its two paths.
    if (paths.size() == 2 && !batchOnly) return ReportOnOne(paths[0], paths[1]);
    if (batchOnly) {
      // One option is named even when several were given: -j before --quiet, and --full-scan when
      // it is neither.
      const char* option = jobs ? "-j" : batch.quiet ? "--quiet" : "--full-scan";
      return UsageError(std::string(option) +
                        " belongs to the batch form, which needs -o DIR, --index FILE or "
                        "--overview PAGE");
    }
    if (paths.empty()) {
      return UsageError("nothing to do: give INPUT.mp3 REPORT.txt, or -o DIR PATH...");
    }
    // Reached with one path or with three and more. The error_code form does not throw, and a path
    // that cannot be looked up counts as no folder, so it gets one of the messages below.
    std::error_code ignored;
    for (const std::string& path : paths) {
      if (std::filesystem::is_directory(PathFromText(path), ignored)) {
        return UsageError("'" + path + "' is a folder: a folder needs -o DIR or --index FILE");
      }
    }
    if (paths.size() == 1) {
      return UsageError("no REPORT.txt after '" + paths[0] + "' (or give -o DIR)");
    }
    return UsageError("several files need -o DIR for their reports, or --index FILE");
  }
  // The count tells `-o ''` from no -o at all, which is allowed here because an index or a page is
  // enough for the batch form.
  if (app.count("--output-dir") > 0 && batch.request.outputDir.empty()) {
    return UsageError("-o takes a folder, not ''");
  }
  if (drawn && batch.request.overview.empty()) return UsageError("--overview takes PAGE, not ''");
  if (indexed) {
    // The index's format is known before anything is written.
    if (app.count("--index") > 0 && batch.request.index.empty()) {
      return UsageError("--index takes FILE, not ''");
    }
    // An empty name given with --index has been refused just above, so empty here means that the
    // option is absent. With both --update and --index-format the message names --update.
    if (batch.request.index.empty()) {
      return UsageError(std::string(batch.update ? "--update" : "--index-format") +
                        " needs --index FILE");
    }
    // A given --index-format decides alone: if its name is not known, neither the file's ending
    // nor the stream test below steps in.
    std::optional<IndexFormat> format =
        indexFormat ? IndexFormatNamed(*indexFormat) : IndexFormatOfFile(batch.request.index);
    // A stream's name (/dev/stdout, a FIFO) tells no format: JSON Lines.
    // The file is looked at only then: in a cold library its lookup waits
    // on the disk, which the old index's reader does beside the walk.
    if (!format && !indexFormat) {
      std::error_code ignored;
      const std::filesystem::path index = PathFromText(batch.request.index);
      // The error_code form again: an index that does not exist yet throws nothing and is neither
      // a FIFO nor a character device.
      const std::filesystem::file_status status = std::filesystem::status(index, ignored);
      if (std::filesystem::is_fifo(status) || std::filesystem::is_character_file(status) ||
          IsStandardOutput(index.native())) {
        format = IndexFormat::kJsonLines;
      }
    }
    if (!format) {
      return UsageError(indexFormat ? "--index-format is jsonl or csv, not '" + *indexFormat + "'"
                                    : "the index file's name ends in .jsonl or .csv (or give "
                                      "--index-format)");
    }
    batch.indexFormat = *format;
  }
  // Tested after the options, so a wrong -o or --index is reported ahead of a missing PATH.
  if (paths.empty()) return UsageError("no PATH to report on");
  batch.jobs = jobs ? *jobs : UsableProcessors();
  return RunBatch(batch);
}

}  // namespace tolvanex_cli
