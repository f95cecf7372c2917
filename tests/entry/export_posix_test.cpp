// The export on what only POSIX systems have: named pipes, devices, symbolic
// links, UTF-8 file names and unpaired surrogates in a path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "export_calls.h"
#include "mp3_fixture.h"
#include "tolvanex/tolvanex.h"

namespace {

namespace fs = std::filesystem;
using namespace export_calls;
using fixture::Bytes;

TEST_F(ExportTest, InputsThatAreNotFiles) {
  const std::string fifo = dir.Name("pipe.mp3");
  // Opening a pipe for reading normally waits for a writer, and none ever comes here, so an export
  // that waited would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Neither blocks: a pipe with no writer and an endless device.
  for (const std::string& input : {fifo, std::string("/dev/zero")}) {
    const std::string report = dir.Name("report.txt");
    const Call call = Report(input, report);
    EXPECT_EQ(call.result, kFailureCode) << input;
    EXPECT_EQ(call.out, FormatError(input)) << input;
    // The input is refused before a report file is created.
    EXPECT_FALSE(fs::exists(report)) << input;
  }
}

TEST_F(ExportTest, UnpairedSurrogatesMakeAPathEmpty) {
  const std::string input = dir.Write("song.mp3", silence);
  const fixture::PathString wideInput = fixture::PathText(input);
  const std::u16string unpaired = std::u16string(u"x") + char16_t(0xDC01) + u".mp3";
  EXPECT_EQ(Report(unpaired.c_str(), wideInput.c_str()).out, OpenError(""));
  // The input is good this time, so the export gets past analysis and fails only at the report,
  // whose path also reads as empty.
  EXPECT_EQ(Report(wideInput.c_str(), unpaired.c_str()).out, WriteError(input, ""));
  // The song was the report path in the first call, so this shows that a failed open of the input
  // leaves the report's target untouched.
  EXPECT_EQ(fixture::ReadBytes(input), silence);
}

TEST_F(ExportTest, NonAsciiPaths) {
  // The names use two-, three- and four-byte UTF-8 sequences; the last becomes a surrogate pair in
  // UTF-16.
  for (const std::string name :
       {"caf\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xf0\x9f\x8e\xb5"}) {
    const std::string input = dir.Write(name + ".mp3", silence);
    const std::string report = dir.Name(name + ".txt");
    EXPECT_EQ(Report(input, report).out, Success(input, report)) << name;
    EXPECT_EQ(fixture::ReadText(report), fixture::SilenceReport(input)) << name;
  }
}

TEST_F(ExportTest, ReportsOnLinksAndFullDevices) {
  const std::string input = dir.Write("song.mp3", silence);
  fs::create_symlink(input, dir.Name("link.mp3"));
  // On Linux, /dev/full opens but fails writes as if the disk were full. The link leads back to
  // the input, so writing through it would destroy the song.
  for (const std::string& report : {std::string("/dev/full"), dir.Name("link.mp3")}) {
    const Call call = Report(input, report);
    EXPECT_EQ(call.result, kFailureCode) << report;
    EXPECT_EQ(call.out, WriteError(input, report)) << report;
    EXPECT_EQ(fixture::ReadBytes(input), silence) << report;
  }
  // A device takes the report as it comes: there is nothing to truncate.
  EXPECT_EQ(Report(input, "/dev/null").out, Success(input, "/dev/null"));
}

TEST_F(ExportTest, ReadOnlyReportFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write to read-only files";
  const std::string input = dir.Write("song.mp3", silence);
  const std::string report = dir.Write("report.txt", fixture::Text("old"));
  fs::permissions(report, fs::perms::owner_read);
  EXPECT_EQ(Report(input, report).out, WriteError(input, report));
  // The old text survives, so the refused write did not truncate or replace the file.
  EXPECT_EQ(fixture::ReadText(report), "old");
}

}  // namespace
