// The call's sequence when its input changes under it: the probe and the
// analysis each open the input by its name, so what the analysis finds at
// the name after the probe is what is analysed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mp3_fixture.h"
#include "tolvanex/report_call.h"

namespace tolvanex {
namespace {

namespace fs = std::filesystem;

// Collects the lines and, right after the progress line (the probe has
// closed the input, the analysis has not opened it), changes the input.
struct ChangingSink {
  std::string lines;
  void (*change)(const fs::path& input);
  fs::path input;

  static void Write(void* context, const char* text, std::size_t length) {
    auto& sink = *static_cast<ChangingSink*>(context);
    sink.lines.append(text, length);
    if (std::string(text, length).rfind("Analyzing MP3 file: ", 0) == 0) sink.change(sink.input);
  }
};

std::int32_t CallWith(ChangingSink& sink, const fs::path& report) {
  const fixture::PathString input = fixture::PathText(sink.input.string());
  const fixture::PathString reportPath = fixture::PathText(report.string());
  return ReportOnMp3(input.c_str(), reportPath.c_str(), ConsoleSink{ChangingSink::Write, &sink});
}

TEST(ReportOnMp3, AnInputDeletedAfterTheProbeHasNoAudio) {
  fixture::TempDir dir;
  ChangingSink sink{{},
                    [](const fs::path& input) { fs::remove(input); },
                    dir.Write("song.mp3", fixture::SilentFrames(200))};
  EXPECT_EQ(CallWith(sink, dir.File("report.txt")), kFailureCode);
  EXPECT_EQ(sink.lines, "Analyzing MP3 file: " + sink.input.string() +
                            "\nError: Could not read MP3 file or invalid format\n");
  EXPECT_FALSE(fs::exists(dir.File("report.txt")));
}

TEST(ReportOnMp3, AnInputReplacedAfterTheProbeIsReportedAsItIsThen) {
  fixture::TempDir dir;
  ChangingSink sink{
      {},
      [](const fs::path& input) { fixture::WriteBytes(input, fixture::SilentFrames(300)); },
      dir.Write("song.mp3", fixture::SilentFrames(200))};
  EXPECT_EQ(CallWith(sink, dir.File("report.txt")), kSuccessCode);
  const std::string report = fixture::ReadText(dir.File("report.txt"));
  EXPECT_NE(report.find("Total Frames:                   299 frames\n"), std::string::npos)
      << report;
}

}  // namespace
}  // namespace tolvanex
