/*
 * Tests the ID3v1 reader alone and through the whole analysis, on images made of silent frames and
 * a 128-byte tag. The analysis cases check that ID3v2 text comes first, that ID3v1 fills the
 * fields it left empty, and that the tag's bytes are left out of the duration though the scan
 * passes over them. The direct cases check the size limit and the ends of the fixed-width texts.
 */
#include "tags/id3v1.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "analysis/stream_analysis.h"
#include "analyze_image.h"
#include "mp3_fixture.h"

namespace tolvanex {
namespace {

using fixture::Bytes;
using fixture::Concat;

using fixture::AnalyzeImage;

// 200 frames of 417 bytes are 83400 bytes, well over the 4096-byte block the analysis needs to
// succeed.
const Bytes kAudio = fixture::SilentFrames(200);

TEST(Id3v1, TagFixturesThroughTheAnalysis) {
  struct Case {
    const char* name;
    Bytes image;
    std::uint8_t hasId3v1, hasId3v2;
    std::string title, artist, album, year, genre;
  };
  // Fills the 30-byte title completely, so the field in the file has no zero to end it.
  const std::string thirty = "123456789012345678901234567890";
  const Bytes v2 =
      fixture::Id3v2Tag(Concat({fixture::TextFrame("TIT2", "V2 Title"), Bytes(10, 0)}));
  // The last case adds one byte after the tag, which puts "TAG" 129 bytes before the end instead
  // of 128, and the tag must go unseen.
  const Case cases[] = {
      {"only ID3v1",
       Concat({kAudio, fixture::Id3v1Tag({"Title", "Artist", "Album", "1987", "comment", 17})}), 1,
       0, "Title", "Artist", "Album", "1987", "17"},
      {"ID3v2 title kept, ID3v1 album taken",
       Concat({v2, kAudio, fixture::Id3v1Tag({"V1 Title", "", "V1 Album", "", "", 3})}), 1, 1,
       "V2 Title", "", "V1 Album", "", "3"},
      {"30-byte title with no zero byte, trailing spaces kept",
       Concat({kAudio, fixture::Id3v1Tag({thirty, "Pad  ", "", "19", "", 0})}), 1, 0, thirty,
       "Pad  ", "", "19", "0"},
      {"all-zero text still sets the genre",
       Concat({kAudio, fixture::Id3v1Tag({"", "", "", "", "", 255})}), 1, 0, "", "", "", "", "255"},
      {"no tag", kAudio, 0, 0, "", "", "", "", ""},
      {"TAG too early", Concat({kAudio, fixture::Id3v1Tag({"x", "", "", "", "", 1}), Bytes{0}}), 0,
       0, "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    const fixture::Analysis r = AnalyzeImage(c.image);
    ASSERT_TRUE(r.ok) << c.name;
    EXPECT_EQ(r.a.hasId3v1, c.hasId3v1) << c.name;
    EXPECT_EQ(r.a.hasId3v2, c.hasId3v2) << c.name;
    EXPECT_EQ(r.a.title, c.title) << c.name;
    EXPECT_EQ(r.a.artist, c.artist) << c.name;
    EXPECT_EQ(r.a.album, c.album) << c.name;
    EXPECT_EQ(r.a.year, c.year) << c.name;
    EXPECT_EQ(r.a.genre, c.genre) << c.name;
  }
}

TEST(Id3v1, TagBytesAreLeftOutOfTheDurationButScanned) {
  // Frames, then a tag whose title holds a 320 kbps header-like pattern,
  // ending on a block boundary: the scan runs on into the tag.
  const Bytes audio = fixture::SilentFrames(20);
  Bytes tag = fixture::Id3v1Tag({"", "", "", "", "", 1});
  // Offset 3 is the first title byte, straight after "TAG".
  fixture::Put(tag, 3, {0xFF, 0xFB, 0xE0, 0x64});
  // 20 frames take 8340 bytes, so 3820 zeros bring the tag to offset 12160 and the file to 12288.
  // The pattern at 12163 lies in the third block.
  const Bytes image = Concat({audio, Bytes(3 * 4096 - audio.size() - 128, 0), tag});
  ASSERT_EQ(image.size(), 3u * 4096u);
  const fixture::Analysis r = AnalyzeImage(image);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.a.hasId3v1, 1);
  // The frames are all 128 kbps, so 320 can come only from the pattern in the tag.
  EXPECT_EQ(r.a.maxBitrate, 320);
  // The tag's 128 bytes are not audio.
  EXPECT_EQ(r.a.totalFrames,
            EstimateTotalFrames(3 * 4096 - 128, r.a.averageBitrate, r.a.sampleRate));
}

TEST(Id3v1, ShortFiles) {
  // 127 bytes: no tag; 128 bytes that are a tag: taken (the analysis then
  // fails, having no block).
  for (std::size_t size : {127u, 128u}) {
    Bytes image = fixture::Id3v1Tag({"T", "", "", "", "", 9});
    // Shrinking to 127 cuts off the genre byte but leaves "TAG" at the start, so only the length
    // decides.
    image.resize(size);
    const ByteSource file = MemorySource(image.data(), image.size());
    Id3v1Tag tag{};
    EXPECT_EQ(ReadId3v1Tag(file, tag), size == 128) << size;
    const fixture::Analysis r = AnalyzeImage(image);
    EXPECT_FALSE(r.ok);
    // The tag is reported even though the analysis as a whole fails.
    EXPECT_EQ(r.a.hasId3v1, size == 128 ? 1 : 0);
  }
}

TEST(Id3v1, ReadsEveryFieldBounded) {
  Bytes image = Bytes(128, 'x');
  fixture::Put(image, 0, "TAG");
  image[127] = 42;
  const ByteSource file = MemorySource(image.data(), image.size());
  Id3v1Tag tag;
  // A reader that left out a terminator would let the string run on into the 'q' bytes and fail
  // the comparisons below.
  std::memset(&tag, 'q', sizeof tag);
  ASSERT_TRUE(ReadId3v1Tag(file, tag));
  EXPECT_EQ(std::string(tag.title), std::string(30, 'x'));
  EXPECT_EQ(std::string(tag.artist), std::string(30, 'x'));
  EXPECT_EQ(std::string(tag.album), std::string(30, 'x'));
  EXPECT_EQ(std::string(tag.year), "xxxx");
  EXPECT_EQ(std::string(tag.comment), std::string(30, 'x'));
  EXPECT_EQ(tag.genre, 42);
}

}  // namespace
}  // namespace tolvanex
