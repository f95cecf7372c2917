// The library's one export: analyse an MP3 file and write its report, with
// the console lines on standard output.
#include <cstdio>

#include "tolvanex/report_call.h"
#include "tolvanex/tolvanex.h"

namespace {

// Each line goes out in one piece, so lines of calls on other threads never
// split it.
void WriteToStandardOutput(void*, const char* text, std::size_t length) {
  std::fwrite(text, 1, length, stdout);
}

}  // namespace

extern "C" TOLVANEX_API std::int32_t TOLVANEX_CALL Mp3ReportAI(const TolvanexPathChar* mp3Path,
                                                               const TolvanexPathChar* reportPath) {
  const tolvanex::ConsoleSink console{WriteToStandardOutput, nullptr};
  std::int32_t result = kFailureCode;
  // No exception may cross the C boundary; only a failed allocation for an
  // over-long path can throw.
  try {
    result = tolvanex::ReportOnMp3(mp3Path, reportPath, console);
  } catch (...) {
    result = kFailureCode;
  }
  // Flushed before the call returns, so a caller reading standard output
  // sees the lines in order with its own.
  std::fflush(stdout);
  return result;
}
