// The export's call sequence, with its 200-byte path buffers.
#include <cstring>
#include <string>
#include <string_view>

#include "analysis/mp3_analysis.h"
#include "analysis/stream_analysis.h"
#include "entry/console_lines.h"
#include "platform/file_identity.h"
#include "platform/input_file.h"
#include "platform/path_conversion.h"
#include "report/text_report.h"
#include "tolvanex/report_call.h"

namespace tolvanex {

using console_lines::Say;

std::int32_t ReportOnMp3(const TolvanexPathChar* mp3Path, const TolvanexPathChar* reportPath,
                         const ConsoleSink& console) {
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
    Say(console, console_lines::kCannotOpen, input.Text(), "'\n");
    return kFailureCode;
  }

  Mp3Analysis analysis;
  std::memset(&analysis, 0, sizeof analysis);
  Say(console, console_lines::kAnalyzing, input.text, "\n");
  if (!AnalyzeMp3File(inputName, input.text, analysis)) {
    Say(console, console_lines::kInvalidFormat, {}, "\n");
    return kFailureCode;
  }

  Say(console, console_lines::kWriting, report.Text(), "\n");
  // The input is never written to, however its name is spelled.
  if (!report.Fits() || !WriteReport(reportName, analysis, inputIdentity)) {
    Say(console, console_lines::kCannotWrite, report.Text(), "'\n");
    return kFailureCode;
  }
  Say(console, console_lines::kGenerated, {}, "\n");
  return kSuccessCode;
}

}  // namespace tolvanex
