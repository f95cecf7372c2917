#include "entry/report_sequence.h"

#include <cstring>
#include <string>
#include <string_view>

#include "analysis/mp3_analysis.h"
#include "analysis/stream_analysis.h"
#include "platform/file_identity.h"
#include "platform/input_file.h"
#include "platform/path_conversion.h"
#include "report/text_report.h"

namespace tolvanex {
namespace {

// Writes `before`, the path and `after` as one line. A line with a path that
// fits the narrow buffers is built on the stack.
void Say(const ConsoleSink& console, std::string_view before, std::string_view path = {},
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

}  // namespace

std::int32_t ReportOnMp3(const TolvanexPathChar* mp3Path, const TolvanexPathChar* reportPath,
                         const ConsoleSink& console, Mp3Analysis* record) {
  NarrowPath input;
  NarrowPath report;
  ConvertPath(mp3Path, input);
  ConvertPath(reportPath, report);
  // Files are opened by these names; the narrow forms are what is shown.
  const FileNameChar* inputName = FileNameOf(mp3Path, input);
  const FileNameChar* reportName = FileNameOf(reportPath, report);

  // An over-long input path is never cut down to another file's name. The
  // probe reads nothing; it tells which file the input is.
  FileIdentity inputIdentity{};
  bool readable = input.Fits();
  if (readable) {
    InputHolder probe;
    probe.open = OpenInput(inputName, probe.file, inputIdentity);
    readable = probe.open;
  }
  if (!readable) {
    Say(console, "Error: Cannot open file '", input.Text(), "'\n");
    return kFailureCode;
  }

  Mp3Analysis analysis;
  std::memset(&analysis, 0, sizeof analysis);
  Say(console, "Analyzing MP3 file: ", input.text, "\n");
  if (!AnalyzeMp3File(inputName, input.text, analysis)) {
    Say(console, "Error: Could not read MP3 file or invalid format\n");
    return kFailureCode;
  }

  if (record != nullptr) *record = analysis;
  Say(console, "Writing report to: ", report.Text(), "\n");
  // The input is never written to, however its name is spelled.
  if (!report.Fits() || !WriteReport(reportName, analysis, inputIdentity)) {
    Say(console, "Error: Cannot write report file '", report.Text(), "'\n");
    return kFailureCode;
  }
  Say(console, "Report generated successfully!\n");
  return kSuccessCode;
}

}  // namespace tolvanex
