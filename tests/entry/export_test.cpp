// End-to-end tests through the shared library's one export.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

#include "export_calls.h"
#include "mp3_fixture.h"
#include "tolvanex/tolvanex.h"

namespace {

namespace fs = std::filesystem;
using namespace export_calls;
using fixture::Bytes;

// Calls the export on ordinary, damaged, missing and tagged inputs and checks what a caller can
// see: the result code, the exact console lines, the report file and the input's bytes afterwards.
// Report makes the call and returns the code with the captured output; Success, FormatError,
// OpenError and WriteError build the lines to expect. Each test works in its own temporary folder,
// and expected reports come from the fixture, from stored files or from rows spelled out in the
// test.
TEST_F(ExportTest, SuccessPrintsThreeLinesAndWritesTheReport) {
  const std::string input = dir.Write("song.mp3", silence);
  const std::string report = dir.Name("report.txt");
  const Call call = Report(input, report);
  EXPECT_EQ(call.result, kSuccessCode);
  EXPECT_EQ(call.out, Success(input, report));
  EXPECT_EQ(fixture::ReadText(report), fixture::SilenceReport(input));
  EXPECT_EQ(fixture::ReadBytes(input), silence);
}

// The old file is filled with 20000 bytes of 'x', so any of them left behind the new text would
// break the exact comparison.
TEST_F(ExportTest, OverwritesAnExistingReport) {
  const std::string input = dir.Write("song.mp3", silence);
  const std::string report = dir.Write("report.txt", Bytes(20000, 'x'));
  EXPECT_EQ(Report(input, report).result, kSuccessCode);
  EXPECT_EQ(fixture::ReadText(report), fixture::SilenceReport(input));
}

// One value settles three checks in HostileInputs: the result code, the console lines and whether
// a report file exists.
enum class Outcome { kOpenError, kFormatError, kReport };

// Hostile and odd inputs: the console lines, the result, whether a report
// appears, and the input left exactly as it was.
TEST_F(ExportTest, HostileInputs) {
  struct Case {
    const char* name;
    Bytes bytes;
    Outcome outcome;
    // A case with Outcome::kReport must set this, because the loop then adds it to a std::string,
    // which is undefined for a null pointer.
    const char* id3v2Line = nullptr;  // checked in the report when set
  };
  const Bytes frames = fixture::SilentFrames(40);
  const Bytes tagBody = fixture::Concat({fixture::TextFrame("TIT2", "T"), Bytes(100, 0)});
  Bytes atLimit = tagBody;
  // Zeros pad the tag body to exactly 256 KiB, the largest size still read as a tag; the TIT2
  // frame stays at its start.
  atLimit.resize(262144, 0);
  Bytes ffffffff = fixture::Concat({fixture::TextFrame("TIT2", 0xFFFFFFFF, fixture::Text("abc")),
                                    fixture::TextFrame("TPE1", 0xFFFFFFFF, {}), Bytes(20, 0)});
  // The fixed seed gives the same bytes on each run. The "random bytes" case expects a report, so
  // another seed or length could change its outcome.
  std::mt19937 random(20261221);
  Bytes noise(65536);
  for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(random());
  const char* yes = "ID3v2 Tag Present:              Yes";
  const char* no = "ID3v2 Tag Present:              No";
  // Where Id3v2Tag gets a number first, that is the size its header claims, whatever the body
  // holds. "Cut short" claims 3000 bytes over a body of 112. The 262145 case adds one zero byte so
  // that the tag is complete, and just its size, one over the limit, makes the report say No.
  // 0x0FFFFFFF is the most that four bytes of seven bits can hold.
  const Case cases[] = {
      {"empty", {}, Outcome::kFormatError},
      {"one byte", {0xFF}, Outcome::kFormatError},
      {"127 bytes", Bytes(127, 0xFF), Outcome::kFormatError},
      {"128-byte ID3v1 tag alone", fixture::Id3v1Tag({"t", "a", "b", "1999", "", 1}),
       Outcome::kFormatError},
      {"4095 bytes of frames", fixture::SilentFrames(1, fixture::kCbr128, 4095),
       Outcome::kFormatError},
      {"text", fixture::Text(std::string(9000, 'a') + "\n"), Outcome::kFormatError},
      {"random bytes", noise, Outcome::kReport, no},
      {"ID3v2 tag cut short", fixture::Id3v2Tag(3000, tagBody), Outcome::kFormatError},
      {"ID3v2 size past the file, frames follow",
       fixture::Concat({fixture::Id3v2Tag(100000, tagBody), frames}), Outcome::kReport, no},
      {"ID3v2 size 0", fixture::Concat({fixture::Id3v2Tag(0, {}), frames}), Outcome::kReport, yes},
      {"ID3v2 size 262144", fixture::Concat({fixture::Id3v2Tag(atLimit), frames}), Outcome::kReport,
       yes},
      {"ID3v2 size 262145", fixture::Concat({fixture::Id3v2Tag(262145, atLimit), Bytes{0}, frames}),
       Outcome::kReport, no},
      {"largest syncsafe size", fixture::Concat({fixture::Id3v2Tag(0x0FFFFFFF, tagBody), frames}),
       Outcome::kReport, no},
      {"frame sizes FF FF FF FF", fixture::Concat({fixture::Id3v2Tag(ffffffff), frames}),
       Outcome::kReport, yes},
  };
  for (const Case& c : cases) {
    // The case name becomes the file name, so it must be unique and valid in a path; a report left
    // by one case then cannot satisfy the existence check of another.
    const std::string input = dir.Write(std::string(c.name) + ".mp3", c.bytes);
    const std::string report = dir.Name(std::string(c.name) + ".txt");
    const Call call = Report(input, report);
    EXPECT_EQ(call.result, c.outcome == Outcome::kReport ? kSuccessCode : kFailureCode) << c.name;
    EXPECT_EQ(call.out, c.outcome == Outcome::kReport ? Success(input, report) : FormatError(input))
        << c.name;
    EXPECT_EQ(fixture::ReadBytes(input), c.bytes) << c.name;
    EXPECT_EQ(fs::exists(report), c.outcome == Outcome::kReport) << c.name;
    if (c.outcome != Outcome::kReport) continue;
    const std::string text = fixture::ReadText(report);
    // The report has the same 45 lines with or without tags.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 45) << c.name;
    // The newlines on both sides make the whole row match, not just a part of it.
    EXPECT_NE(text.find(std::string("\n") + c.id3v2Line + "\n"), std::string::npos) << c.name;
  }
}

TEST_F(ExportTest, MissingInputsAndFolders) {
  // A folder given as the input must end like a missing file: the open error and no report.
  for (const std::string& input : {dir.Name("missing.mp3"), dir.Path().string()}) {
    const std::string report = dir.Name("report.txt");
    const Call call = Report(input, report);
    EXPECT_EQ(call.result, kFailureCode) << input;
    EXPECT_EQ(call.out, OpenError(input)) << input;
    EXPECT_FALSE(fs::exists(report)) << input;
  }
}

TEST_F(ExportTest, NullPathsAreEmpty) {
  const std::string input = dir.Write("song.mp3", silence);
  // With both paths null the input's error is the one printed, so the input is tried before the
  // report path matters.
  EXPECT_EQ(Report(nullptr, nullptr).out, OpenError(""));
  const Call nullReport = Report(fixture::PathText(input).c_str(), nullptr);
  EXPECT_EQ(nullReport.result, kFailureCode);
  EXPECT_EQ(nullReport.out, WriteError(input, ""));
  EXPECT_EQ(fixture::ReadBytes(input), silence);
}

TEST_F(ExportTest, PathsOverTheLimitAreNeverCut) {
  // A file name that brings the whole path to `bytes` bytes.
  const auto pathOf = [&](std::size_t bytes, char fill) {
    // The folder's path must be shorter than bytes - 4, or the unsigned subtraction wraps. With a
    // 40-byte prefix, 199 - 40 - 4 = 155 fill characters.
    const std::string prefix = dir.Name("");
    return prefix + std::string(bytes - prefix.size() - 4, fill) + ".mp3";
  };
  const std::string input199 = pathOf(199, 'a');
  fixture::WriteBytes(input199, silence);
  const std::string report199 = pathOf(199, 'r');
  EXPECT_EQ(Report(input199, report199).out, Success(input199, report199));
  EXPECT_EQ(fixture::ReadText(report199), fixture::SilenceReport(input199));

  // A 200-byte input path whose first 199 bytes name an existing file.
  const std::string input200 = input199.substr(0, 195) + "a.mp3";
  // Dropping ".mp3" leaves 195 bytes, and "a.mp3" makes 200. The first 199 end in "a.mp", and this
  // file has that name, so a call that cut the path would find audio and succeed instead of giving
  // the open error.
  fixture::WriteBytes(input200.substr(0, 199), silence);
  EXPECT_EQ(Report(input200, report199).out, OpenError(input200));

  const std::string report200 = report199.substr(0, 195) + "r.mp3";
  const Call call = Report(input199, report200);
  EXPECT_EQ(call.result, kFailureCode);
  EXPECT_EQ(call.out, WriteError(input199, report200));
  EXPECT_FALSE(fs::exists(report200));
  // Neither the full name nor its first 199 bytes may appear: a cut report path would create a
  // file the caller did not name.
  EXPECT_FALSE(fs::exists(report200.substr(0, 199)));
}

// Report paths that must fail without touching the input: a missing folder,
// a folder, and the input itself under other spellings and names.
TEST_F(ExportTest, ReportsThatCannotBeWritten) {
  const std::string input = dir.Write("song.mp3", silence);
  // A hard link is a second name for the same file, so comparing path text cannot reveal that
  // writing to it would destroy the input.
  fs::create_hard_link(input, dir.Name("hard.mp3"));
  for (const std::string& report :
       {dir.Name("missing/report.txt"), dir.Path().string(), input,
        (dir.Path() / "." / "song.mp3").string(), dir.Name("hard.mp3")}) {
    const Call call = Report(input, report);
    EXPECT_EQ(call.result, kFailureCode) << report;
    EXPECT_EQ(call.out, WriteError(input, report)) << report;
    // Checked after each path because the next round uses the same input again.
    EXPECT_EQ(fixture::ReadBytes(input), silence) << report;
  }
}

// Ties the stored example to the generator: a change in what SilentFrames writes must come with a
// new examples/silence.mp3.
TEST(ExampleFile, IsTheFixturesOutput) {
  EXPECT_EQ(fixture::ReadBytes(TOLVANEX_SOURCE_DIR "/examples/silence.mp3"),
            fixture::SilentFrames(200));
}

}  // namespace

namespace {

using namespace export_calls;
using fixture::Bytes;

// Files written by real taggers, with the reports they must give; the
// reports were made with the input named without its folder.
TEST(TaggedFiles, MatchTheirReports) {
  for (const std::string name : {"id3v2-tool-v23-with-v1", "eyed3-v24-utf16-picture"}) {
    const std::string data = TOLVANEX_SOURCE_DIR "/tests/data/" + name;
    fixture::TempDir dir;
    const std::string input = dir.Write(name + ".mp3", fixture::ReadBytes(data + ".mp3"));
    const std::string report = dir.Name("report.txt");
    EXPECT_EQ(Report(input, report).out, Success(input, report)) << name;
    const fixture::Bytes golden = fixture::ReadBytes(data + ".report");
    std::string expected(golden.begin(), golden.end());
    const std::string plainSource = "Source File:                    " + name + ".mp3\n";
    const std::size_t at = expected.find(plainSource);
    // Stops here if the row is missing, since replace would throw on npos.
    ASSERT_NE(at, std::string::npos) << name;
    // The stored report names the bare file, while this call was given a full path, so that one
    // row is swapped before the whole text is compared.
    expected.replace(at, plainSource.size(), "Source File:                    " + input + "\n");
    EXPECT_EQ(fixture::ReadText(report), expected) << name;
  }
}

TEST(TaggedFiles, BothTagsMergeFieldByField) {
  fixture::TempDir dir;
  // The tags overlap in title and year, where the ID3v2 values must win; artist, album and genre
  // are in the ID3v1 tag alone and must fill the gaps.
  const Bytes image = fixture::Concat(
      {fixture::Id3v2Tag(fixture::Concat({fixture::TextFrame("TIT2", "V2 Title"),
                                          fixture::TextFrame("TYER", "2001"), Bytes(50, 0)})),
       fixture::SilentFrames(200),
       fixture::Id3v1Tag({"V1 Title", "V1 Artist", "V1 Album", "1999", "", 255})});
  const std::string input = dir.Write("both.mp3", image);
  const std::string report = dir.Name("both.txt");
  ASSERT_EQ(Report(input, report).result, kSuccessCode);
  const std::string text = fixture::ReadText(report);
  // 83622 bytes are 200 * 417 of audio, 94 of ID3v2 tag and 128 of ID3v1 tag. The frame count
  // comes from the 83400 audio bytes, 199.5 cut to 199; with both tags counted in it would be 200.
  EXPECT_NE(text.find("File Size:                      83622 bytes (0.08 MB)\n"
                      "\n"
                      "METADATA (ID3 TAGS)\n"
                      "-------------------\n"
                      "ID3v1 Tag Present:              Yes\n"
                      "ID3v2 Tag Present:              Yes\n"
                      "\n"
                      "Title:                          V2 Title\n"
                      "Artist:                         V1 Artist\n"
                      "Album:                          V1 Album\n"
                      "Year:                           2001\n"
                      "Genre:                          255\n"),
            std::string::npos)
      << text;
  // Both tags are left out of the audio bytes: the 200 frames alone.
  EXPECT_NE(text.find("Total Frames:                   199 frames\n"), std::string::npos) << text;
}

}  // namespace
