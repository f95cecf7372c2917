/*
 * Compares formatted reports with expected text. The tests start from one record of a silent file,
 * SilenceRecord, whose full report is kSilenceReport; most change a few fields, format the record
 * and look at single lines. The last test goes through WriteReport to real files and also expects
 * failures for paths that cannot be written.
 */
#include "report/text_report.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "mp3_fixture.h"

namespace tolvanex {
namespace {

// The zero fill comes first because it makes each text field an empty string and each flag 0,
// which the report shows as [Not Set] and No. The duration is 199 * 1152 / 44100 = 5.198 seconds,
// printed as 5.20.
Mp3Analysis SilenceRecord() {
  Mp3Analysis a;
  std::memset(&a, 0, sizeof a);
  std::strcpy(a.sourcePath, "x.mp3");
  a.fileSize = 83400;
  a.totalFrames = 199;
  a.totalSamples = 199 * 1152;
  a.durationSeconds = 199.0 * 1152.0 / 44100.0;
  a.averageBitrate = a.minBitrate = a.maxBitrate = 128;
  a.sampleRate = 44100;
  a.channels = 2;
  return a;
}

// Takes the text's length from FormatReport's return value, so a wrong length shows up as a wrong
// report.
std::string Format(const Mp3Analysis& a) {
  std::vector<char> out(kReportCapacity);
  return std::string(out.data(), FormatReport(a, out.data()));
}

// Splits at newlines and drops them. What follows the last newline is not returned as a line; the
// check below fails if there is such a rest.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  // After "ab\n" start is 3, the text's size; without the final newline it would still be 0.
  EXPECT_EQ(start, text.size()) << "the report ends with a newline";
  return lines;
}

// Built before main runs. SilenceReport uses only its argument and local data, so the order in
// which the files' globals are set up does not matter.
const std::string kSilenceReport = fixture::SilenceReport("x.mp3");

TEST(FormatReport, GoldenReportHas45Lines) {
  const std::string text = Format(SilenceRecord());
  EXPECT_EQ(text, kSilenceReport);
  EXPECT_EQ(Lines(text).size(), 45u);
}

// One changed record field and the report line (1-based) it must give.
struct LineCase {
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*change)(Mp3Analysis&);
  std::size_t line;
  const char* expected;
};

const LineCase kLineCases[] = {
    {"five MiB", [](Mp3Analysis& a) { a.fileSize = 5u << 20; }, 8,
     "File Size:                      5242880 bytes (5.00 MB)"},
    {"over 4 GiB", [](Mp3Analysis& a) { a.fileSize = 5000000000u; }, 8,
     "File Size:                      5000000000 bytes (4768.37 MB)"},
    {"hours, minutes, seconds", [](Mp3Analysis& a) { a.durationSeconds = 3725.5; }, 32,
     "Total Duration:                 01:02:05 (3725.50 seconds)"},
    {"a hundred hours", [](Mp3Analysis& a) { a.durationSeconds = 360000.0; }, 32,
     "Total Duration:                 100:00:00 (360000.00 seconds)"},
    {"mono", [](Mp3Analysis& a) { a.channels = 1; }, 24,
     "Channels:                       1 (Mono)"},
    {"variable", [](Mp3Analysis& a) { a.isVbr = 1; }, 28,
     "Bitrate Type:                   Variable (VBR)"},
    {"both tags", [](Mp3Analysis& a) { a.hasId3v1 = a.hasId3v2 = 1; }, 12,
     "ID3v1 Tag Present:              Yes"},
    {"title", [](Mp3Analysis& a) { std::strcpy(a.title, "Song  "); }, 15,
     "Title:                          Song  "},
    {"genre", [](Mp3Analysis& a) { std::strcpy(a.genre, "255"); }, 19,
     "Genre:                          255"},
    {"zero duration: file bit rate", [](Mp3Analysis& a) { a.durationSeconds = 0; }, 39,
     "Approximate File Bitrate:       0.00 kbps"},
    {"zero duration: data rate", [](Mp3Analysis& a) { a.durationSeconds = 0; }, 40,
     "Approximate Data Rate:          0.00 KB/s"},
    // Bit rates of exactly ...5 in decimal: IEEE 754 double arithmetic rounds
    // them one way, the x87 unit's extended precision the other.
    // 1029 frames at 44.1 kHz last 26.88 s: 429156 bytes give 127.725 kbps.
    {"double arithmetic, down",
     [](Mp3Analysis& a) {
       a.fileSize = 429156;
       a.durationSeconds = 26.88;
     },
     39, "Approximate File Bitrate:       127.72 kbps"},
    // 1127 frames last 29.44 s: 470212 bytes give 127.775 kbps.
    {"double arithmetic, up",
     [](Mp3Analysis& a) {
       a.fileSize = 470212;
       a.durationSeconds = 29.44;
     },
     39, "Approximate File Bitrate:       127.78 kbps"},
    {"48 kHz frame time", [](Mp3Analysis& a) { a.sampleRate = 48000; }, 41,
     "Time per Frame:                 0.0240 seconds"},
    {"samples past 32 bits", [](Mp3Analysis& a) { a.totalSamples = 5000000000u; }, 34,
     "Total Samples:                  5000000000 samples"},
};

TEST(FormatReport, LineFormats) {
  for (const LineCase& c : kLineCases) {
    // A fresh record for each case, so one case's change does not reach the next.
    Mp3Analysis a = SilenceRecord();
    c.change(a);
    const std::vector<std::string> lines = Lines(Format(a));
    // Stops before the index below could run past the end; an ASSERT leaves the whole test, so
    // later cases are then not tried.
    ASSERT_GE(lines.size(), c.line) << c.name;
    EXPECT_EQ(lines[c.line - 1], c.expected) << c.name;
  }
}

// With a rate of 0 the Time per Frame line is left out rather than printed with a made-up value:
// 44 lines instead of 45, and the blank line that was 42nd becomes 41st.
TEST(FormatReport, NoFrameTimeWithoutASampleRate) {
  Mp3Analysis a = SilenceRecord();
  a.sampleRate = 0;
  const std::vector<std::string> lines = Lines(Format(a));
  ASSERT_EQ(lines.size(), 44u);
  EXPECT_EQ(lines[39], "Approximate Data Rate:          15.67 KB/s");
  EXPECT_EQ(lines[40], "");
}

TEST(FormatReport, LongestFieldsFitTheBuffer) {
  Mp3Analysis a = SilenceRecord();
  std::memset(a.sourcePath, 'p', sizeof a.sourcePath - 1);
  // Filling all but the last byte keeps the zero from SilenceRecord there as the terminator.
  for (char* field : {a.title, a.artist, a.album}) std::memset(field, 't', kTagTextSize - 1);
  std::strcpy(a.year, "1999");
  std::strcpy(a.genre, "255");
  // The largest 64-bit value has 20 digits, the most a count can print.
  a.fileSize = ~0ull;
  a.totalFrames = a.totalSamples = ~0ull;
  // In fixed notation 1e300 has 301 digits before the point.
  a.durationSeconds = 1e300;
  const std::string text = Format(a);
  EXPECT_LT(text.size(), kReportCapacity);
  // The last 95 characters are END OF REPORT with its newline, 14, and the closing banner with its
  // newline, 81. Finding them intact shows that the end was not cut off.
  EXPECT_EQ(text.substr(text.size() - 95), kSilenceReport.substr(kSilenceReport.size() - 95));
  EXPECT_NE(text.find("Title:                          " + std::string(127, 't') + "\n"),
            std::string::npos);
}

TEST(FormatReport, IgnoresTheLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // A later setlocale call may overwrite the string that previous points to, so it is copied
  // before the locale changes.
  const std::string saved = previous != nullptr ? previous : "C";
  // A failed attempt leaves the locale as it was, so the skip has nothing to restore.
  if (!fixture::SetCommaDecimalLocale()) GTEST_SKIP() << "no German locale is installed";
  const std::string text = Format(SilenceRecord());
  // The locale belongs to the whole process; it is put back before the comparison so that later
  // tests do not run under it.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(text, kSilenceReport);
}

TEST(WriteReport, WritesTheBytesAndReportsFailures) {
  fixture::TempDir dir;
  const std::filesystem::path path = dir.File("report.txt");
  fixture::WriteBytes(path, fixture::Bytes(10000, 'x'));  // truncated, not appended to
  ASSERT_TRUE(WriteReport(path.c_str(), SilenceRecord(), {}));
  EXPECT_EQ(fixture::ReadText(path), kSilenceReport);

  // Three paths that cannot be opened as a file to write: one in a directory that does not exist,
  // a directory itself, and an empty path.
  EXPECT_FALSE(WriteReport(dir.File("missing/report.txt").c_str(), SilenceRecord(), {}));
  EXPECT_FALSE(WriteReport(dir.Path().c_str(), SilenceRecord(), {}));
  EXPECT_FALSE(WriteReport(std::filesystem::path().c_str(), SilenceRecord(), {}));
}

}  // namespace
}  // namespace tolvanex
