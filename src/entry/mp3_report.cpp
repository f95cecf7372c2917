// The library's one export: analyse an MP3 file and write its report.
#include <cstdio>
#include <cstring>

#include "analysis/mp3_analysis.h"
#include "analysis/stream_analysis.h"
#include "platform/file_identity.h"
#include "platform/file_stream.h"
#include "platform/path_conversion.h"
#include "report/text_report.h"
#include "tolvanex/tolvanex.h"

namespace tolvanex {
namespace {

// Console lines go out whole and are flushed before the call returns, so a
// caller reading standard output sees them in order with its own.
std::int32_t Finish(std::int32_t result) {
  std::fflush(stdout);
  return result;
}

std::int32_t ReportOnMp3(const TolvanexPathChar* mp3Path, const TolvanexPathChar* reportPath) {
  NarrowPath input;
  NarrowPath report;
  ConvertPath(mp3Path, input);
  ConvertPath(reportPath, report);
  // Files are opened by these names; the narrow forms are what is shown.
  const FileNameChar* inputName = FileNameOf(mp3Path, input);
  const FileNameChar* reportName = FileNameOf(reportPath, report);

  // An over-long input path is never cut down to another file's name.
  bool readable = input.Fits();
  if (readable) {
    const FileHandle probe(OpenForReading(inputName));
    readable = probe != nullptr;
  }
  if (!readable) {
    std::printf("Error: Cannot open file '%s'\n", input.Text());
    return Finish(kFailureCode);
  }

  Mp3Analysis analysis;
  std::memset(&analysis, 0, sizeof analysis);
  std::printf("Analyzing MP3 file: %s\n", input.text);
  if (!AnalyzeMp3File(inputName, input.text, analysis)) {
    std::printf("Error: Could not read MP3 file or invalid format\n");
    return Finish(kFailureCode);
  }

  std::printf("Writing report to: %s\n", report.Text());
  // The input is never opened for writing, however its name is spelled.
  if (!report.Fits() || NameSameFile(inputName, reportName) ||
      !WriteReport(reportName, analysis)) {
    std::printf("Error: Cannot write report file '%s'\n", report.Text());
    return Finish(kFailureCode);
  }
  std::printf("Report generated successfully!\n");
  return Finish(kSuccessCode);
}

}  // namespace
}  // namespace tolvanex

extern "C" TOLVANEX_API std::int32_t TOLVANEX_CALL Mp3ReportAI(const TolvanexPathChar* mp3Path,
                                                              const TolvanexPathChar* reportPath) {
  // No exception may cross the C boundary; only a failed allocation for an
  // over-long path can throw.
  try {
    return tolvanex::ReportOnMp3(mp3Path, reportPath);
  } catch (...) {
    return tolvanex::Finish(kFailureCode);
  }
}
