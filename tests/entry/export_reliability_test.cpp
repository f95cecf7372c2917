// The export under a host's locale, on many threads at once, and on files over 4 GiB.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "mp3_fixture.h"
#include "platform.h"
#include "tolvanex/tolvanex.h"

namespace {

using fixture::Bytes;

// Runs the export where process-wide state or sheer size could change its answer: a comma-decimal
// locale, eight threads at once and a 5 GiB input. Each test writes an MP3 from fixture frames,
// calls Report and compares the report file's text, from which Line picks single rows. Standard
// output is captured for the whole process, so the threaded test holds one capture around all its
// threads.
std::int32_t Report(const std::string& input, const std::string& report) {
  return Mp3ReportAI(fixture::PathText(input).c_str(), fixture::PathText(report).c_str());
}

// A row is found by the newline before it, so a label on the text's first line gives "", as a
// missing one does. If no newline ends the row, the count wraps to a huge value and substr stops
// at the end of the text.
std::string Line(const std::string& text, const std::string& label) {
  const std::size_t at = text.find("\n" + label);
  if (at == std::string::npos) return "";
  return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

TEST(Locale, ReportIsTheSameUnderACommaDecimalLocale) {
  fixture::TempDir dir;
  const std::string input = dir.Write("song.mp3", fixture::SilentFrames(300));
  testing::internal::CaptureStdout();
  ASSERT_EQ(Report(input, dir.Name("c.txt")), kSuccessCode);
  // Copied into a string because the next setlocale call may overwrite the buffer behind the
  // returned pointer.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  const bool german = fixture::SetCommaDecimalLocale();
  const std::int32_t result = german ? Report(input, dir.Name("de.txt")) : kSuccessCode;
  // Restored before the skip and the checks below can leave the test, or later tests would run
  // under the German locale.
  std::setlocale(LC_ALL, saved.c_str());
  testing::internal::GetCapturedStdout();
  if (!german) GTEST_SKIP() << "no German locale is installed (scripts/setup.sh makes de_DE.UTF-8)";
  ASSERT_EQ(result, kSuccessCode);
  const std::string text = fixture::ReadText(dir.Name("de.txt"));
  EXPECT_EQ(text, fixture::ReadText(dir.Name("c.txt")));
  // 300 frames of 417 bytes count as 299 whole frames, and 299 * 1152 / 44100 = 7.81; a number
  // formatted by the locale would read 7,81.
  EXPECT_EQ(Line(text, "Total Duration:"),
            "Total Duration:                 00:00:07 (7.81 seconds)");
}

// Calls on different files at once do not disturb each other.
TEST(Concurrency, EightThreadsTwoHundredCallsEach) {
  constexpr int kThreads = 8;
  constexpr int kCalls = 200;
  fixture::TempDir dir;
  // Each thread's file differs, so a report mixed up with another's shows.
  std::vector<std::string> inputs;
  std::vector<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    const std::string input =
        dir.Write("in" + std::to_string(t) + ".mp3",
                  fixture::SilentFrames(20 + 10 * static_cast<std::size_t>(t)));
    inputs.push_back(input);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Report(input, dir.Name("expected" + std::to_string(t))), kSuccessCode);
    testing::internal::GetCapturedStdout();
    expected.push_back(fixture::ReadText(dir.Name("expected" + std::to_string(t))));
  }
  // Each thread writes its own slot alone, so the counts need no lock; they are read after the
  // joins.
  std::vector<int> failures(kThreads, 0);
  testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      const std::string report = dir.Name("out" + std::to_string(t) + ".txt");
      for (int i = 0; i < kCalls; ++i) {
        const auto at = static_cast<std::size_t>(t);
        if (Report(inputs[at], report) != kSuccessCode ||
            fixture::ReadText(report) != expected[at]) {
          ++failures[at];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::string out = testing::internal::GetCapturedStdout();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(failures[static_cast<std::size_t>(t)], 0) << "thread " << t;
  // Every console line arrives whole.
  std::size_t lines = 0;
  for (std::size_t start = 0, nl; (nl = out.find('\n', start)) != std::string::npos;
       start = nl + 1, ++lines) {
    const std::string line = out.substr(start, nl - start);
    EXPECT_TRUE(line.rfind("Analyzing MP3 file: ", 0) == 0 ||
                line.rfind("Writing report to: ", 0) == 0 ||
                line == "Report generated successfully!")
        << line;
  }
  // Three lines a call make 3 * 8 * 200 = 4800, so a lost line shows here even if the others are
  // whole.
  EXPECT_EQ(lines, 3u * kThreads * kCalls);
}

TEST(LargeFile, SparseFileOverFourGiB) {
  fixture::TempDir dir;
  const std::string input = dir.Write("big.mp3", fixture::SilentFrames(200));
  constexpr std::uint64_t kSize = 5ull << 30;
  if (!fixture::ExtendSparse(input, kSize)) GTEST_SKIP() << "cannot make a 5 GiB file here";
  // With 2.5 GiB or more really allocated the file is not sparse, and the call is not made on it.
  if (fixture::AllocatedBytes(input) >= kSize / 2) {
    GTEST_SKIP() << "the file system here does not keep sparse files sparse";
  }
  const std::string report = dir.Name("big.txt");
  testing::internal::CaptureStdout();
  const std::int32_t result = Report(input, report);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(result, kSuccessCode);
  const std::string text = fixture::ReadText(report);
  // Frames: floor(5 GiB * 8 * 44100 / (128 * 1000 * 1152)), past 32 bits.
  constexpr std::uint64_t kFrames = kSize * 8 * 44100 / (128ull * 1000 * 1152);
  static_assert(kFrames == 12845056);
  // A size cut to 32 bits would show 5368709120 - 4294967296 = 1073741824 bytes. The samples,
  // 12845056 * 1152, pass 32 bits too.
  EXPECT_EQ(Line(text, "File Size:"),
            "File Size:                      5368709120 bytes (5120.00 MB)");
  EXPECT_EQ(Line(text, "Total Frames:"), "Total Frames:                   12845056 frames");
  EXPECT_EQ(Line(text, "Total Samples:"), "Total Samples:                  14797504512 samples");
  EXPECT_EQ(Line(text, "Total Duration:"),
            "Total Duration:                 93:12:24 (335544.32 seconds)");
}

}  // namespace
