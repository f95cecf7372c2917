// One file through the library's call, its console lines on standard output.
#include "tool/single_file.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "messages/messages.h"
#include "platform/paths.h"
#include "platform/problem.h"
#include "text/strings.h"
#include "tolvanex/report_call.h"

namespace tolvanex_cli {
namespace {

void WriteToStandardOutput(void*, const char* text, std::size_t length) {
  std::fwrite(text, 1, length, stdout);
}

// Why two paths cannot take the single-file form, if they cannot: a folder
// needs the batch form, and an existing MP3 file is never a report.
Problem SingleFormProblem(const std::string& input, const std::string& report) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  for (const std::string* path : {&input, &report}) {
    if (fs::is_directory(PathFromText(*path), ignored)) {
      return ProblemSaying("'" + *path + "' is a folder: a folder needs -o DIR or --index FILE");
    }
  }
  if (EndsWithIgnoringCase(std::string_view(report), ".mp3") &&
      fs::exists(fs::symlink_status(PathFromText(report), ignored))) {
    return ProblemSaying("'" + report +
                         "' is an MP3 file and would be overwritten by the report; to report on "
                         "several files, give -o DIR");
  }
  return {};
}

}  // namespace

int ReportOnOne(const std::string& input, const std::string& report) {
  if (const Problem problem = SingleFormProblem(input, report); problem.Any()) {
    return UsageError(problem.Reason());
  }
  const std::optional<PathString> wideInput = LibraryPath(PathFromText(input).native());
  const std::optional<PathString> wideReport = LibraryPath(PathFromText(report).native());
  if (!wideInput || !wideReport) {
    Warn(Join({"'", !wideInput ? input : report,
               "' is not valid UTF-8, which this form needs; the batch form (-o DIR) takes "
               "such names"}));
    return 2;
  }
  std::int32_t result = kFailureCode;
  try {
    result = tolvanex::ReportOnMp3(wideInput->c_str(), wideReport->c_str(),
                                   {WriteToStandardOutput, nullptr});
  } catch (...) {
    result = kFailureCode;
  }
  std::fflush(stdout);
  return result == kSuccessCode ? 0 : 1;
}

}  // namespace tolvanex_cli
