// The export on what only Windows has: devices by reserved names, file names
// that ignore letter case, the read-only attribute. Names outside the ANSI
// code page are tested from a host program (tests/module/host_test.cpp).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "export_calls.h"
#include "mp3_fixture.h"
#include "tolvanex/tolvanex.h"

namespace {

namespace fs = std::filesystem;
using namespace export_calls;

TEST_F(ExportTest, TheNullDeviceHasNoAudio) {
  const std::string report = dir.Name("report.txt");
  const Call call = Report("NUL", report);
  EXPECT_EQ(call.result, kFailureCode);
  EXPECT_EQ(call.out, FormatError("NUL"));
  EXPECT_FALSE(fs::exists(report));
  // As a report the null device takes the text: there is nothing to truncate.
  const std::string input = dir.Write("song.mp3", silence);
  EXPECT_EQ(Report(input, "NUL").out, Success(input, "NUL"));
}

TEST_F(ExportTest, TheInputUnderAnotherLetterCaseIsNotAReport) {
  const std::string input = dir.Write("song.mp3", silence);
  const std::string report = dir.Name("SONG.MP3");
  const Call call = Report(input, report);
  EXPECT_EQ(call.result, kFailureCode);
  EXPECT_EQ(call.out, WriteError(input, report));
  EXPECT_EQ(fixture::ReadBytes(input), silence);
}

TEST_F(ExportTest, ReadOnlyReportFile) {
  const std::string input = dir.Write("song.mp3", silence);
  const std::string report = dir.Write("report.txt", fixture::Text("old"));
  ASSERT_NE(SetFileAttributesW(fs::path(report).c_str(), FILE_ATTRIBUTE_READONLY), 0);
  if (std::FILE* probe = _wfopen(fs::path(report).c_str(), L"a")) {
    std::fclose(probe);
    SetFileAttributesW(fs::path(report).c_str(), FILE_ATTRIBUTE_NORMAL);
    GTEST_SKIP() << "read-only files can be written here (Wine run as root)";
  }
  const Call call = Report(input, report);
  SetFileAttributesW(fs::path(report).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(call.out, WriteError(input, report));
  EXPECT_EQ(fixture::ReadBytes(report), fixture::Text("old"));
}

}  // namespace
