// Calls of the export with its console lines captured, and the lines expected.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "mp3_fixture.h"
#include "tolvanex/tolvanex.h"

namespace export_calls {

struct Call {
  std::int32_t result;
  std::string out;
};

// Fetching the captured text also ends the capture. gtest allows one stdout capture at a time, so
// the two calls must stay paired around the export.
inline Call Report(const TolvanexPathChar* input, const TolvanexPathChar* report) {
  testing::internal::CaptureStdout();
  const std::int32_t result = Mp3ReportAI(input, report);
  return {result, testing::internal::GetCapturedStdout()};
}

// Temporaries made here live until the whole expression ends, so both c_str() pointers stay valid
// while the export runs.
inline Call Report(const std::string& input, const std::string& report) {
  return Report(fixture::PathText(input).c_str(), fixture::PathText(report).c_str());
}

inline std::string Success(const std::string& input, const std::string& report) {
  return "Analyzing MP3 file: " + input + "\nWriting report to: " + report +
         "\nReport generated successfully!\n";
}
// No "Analyzing" line comes first, unlike in the other failures.
inline std::string OpenError(const std::string& input) {
  return "Error: Cannot open file '" + input + "'\n";
}
// The "Writing report to" line is absent: this failure comes before the report is begun.
inline std::string FormatError(const std::string& input) {
  return "Analyzing MP3 file: " + input + "\nError: Could not read MP3 file or invalid format\n";
}
inline std::string WriteError(const std::string& input, const std::string& report) {
  return "Analyzing MP3 file: " + input + "\nWriting report to: " + report +
         "\nError: Cannot write report file '" + report + "'\n";
}

// A test with a temporary folder and 200 silent frames to write into it.
class ExportTest : public testing::Test {
 protected:
  fixture::TempDir dir;
  // gtest builds a new fixture for each test, so files written by one are not seen by another.
  const fixture::Bytes silence = fixture::SilentFrames(200);
};

}  // namespace export_calls
