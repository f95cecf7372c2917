#include "analysis/stream_analysis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "analyze_image.h"
#include "mp3_fixture.h"

namespace tolvanex {
namespace {

using fixture::Bytes;

using fixture::AnalyzeImage;

Bytes Zeros(std::size_t n) { return Bytes(n, 0); }

constexpr std::uint8_t k320[] = {0xFF, 0xFB, 0xE0, 0x64};  // MPEG-1 Layer III 320 kbps
constexpr std::uint8_t k32Mono16k[] = {0xFF, 0xF3, 0x48, 0xC4};

void PutHeader(Bytes& image, std::size_t offset, const std::uint8_t (&h)[4]) {
  fixture::Put(image, offset, {h[0], h[1], h[2], h[3]});
}
void PutCbr128(Bytes& image, std::size_t offset) {
  fixture::Put(image, offset, {0xFF, 0xFB, 0x90, 0x64});
}

// A header is tried only where all four bytes lie inside the block.
TEST(ScanBlock, TriesPositionsUpTo4092Only) {
  for (std::size_t position : {0u, 1u, 4000u, 4092u, 4093u, 4094u, 4095u}) {
    Bytes block = Zeros(kScanBlockSize);
    PutCbr128(block, position);
    block.resize(kScanBlockSize);
    ScanTally tally{};
    Mp3Analysis analysis{};
    ScanBlock(block.data(), tally, analysis);
    EXPECT_EQ(tally.acceptedHeaders, position <= 4092 ? 1u : 0u) << "position " << position;
  }
}

TEST(ScanBlock, EveryBytePositionIsTried) {
  // FF FF FB 90 64 is rejected at its first byte (bit-rate index 15) and
  // accepted at its second; in FF FF FF E0 00 only FF FF E0 00 (MPEG-1
  // Layer I, 448 kbps) is a header.
  Bytes block = Zeros(kScanBlockSize);
  fixture::Put(block, 10, {0xFF, 0xFF, 0xFB, 0x90, 0x64});
  fixture::Put(block, 100, {0xFF, 0xFF, 0xFF, 0xE0, 0x00});
  ScanTally tally{};
  Mp3Analysis analysis{};
  ScanBlock(block.data(), tally, analysis);
  EXPECT_EQ(tally.acceptedHeaders, 2u);
  EXPECT_EQ(analysis.minBitrate, 128);
  EXPECT_EQ(analysis.maxBitrate, 448);
}

TEST(AnalyzeMp3Source, ConstantBitRateFileGolden) {
  const fixture::Analysis r = AnalyzeImage(fixture::SilentFrames(200));
  ASSERT_TRUE(r.ok);
  const Mp3Analysis& a = r.a;
  EXPECT_EQ(a.fileSize, 83400u);
  EXPECT_EQ(a.sampleRate, 44100);
  EXPECT_EQ(a.channels, 2);
  EXPECT_EQ(a.averageBitrate, 128);
  EXPECT_EQ(a.minBitrate, 128);
  EXPECT_EQ(a.maxBitrate, 128);
  EXPECT_EQ(a.isVbr, 0);
  EXPECT_EQ(a.totalFrames, 199u);
  EXPECT_EQ(a.totalSamples, 199u * 1152u);
  EXPECT_DOUBLE_EQ(a.durationSeconds, 199.0 * 1152.0 / 44100.0);
  EXPECT_EQ(a.hasId3v1, 0);
  EXPECT_EQ(a.hasId3v2, 0);
}

TEST(AnalyzeMp3Source, StatisticsAndFirstHeaderFormat) {
  // One 32 kbps mono 16 kHz header, then two 128 kbps stereo ones.
  Bytes image = Zeros(kScanBlockSize);
  PutHeader(image, 5, k32Mono16k);
  PutCbr128(image, 100);
  PutCbr128(image, 200);
  const fixture::Analysis r = AnalyzeImage(image);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.a.sampleRate, 16000);
  EXPECT_EQ(r.a.channels, 1);
  EXPECT_EQ(r.a.minBitrate, 32);
  EXPECT_EQ(r.a.maxBitrate, 128);
  EXPECT_EQ(r.a.averageBitrate, 96);  // (32 + 128 + 128) / 3
  EXPECT_EQ(r.a.isVbr, 1);
  // 4096 bytes at 96 kbps and 16 kHz: 4096 * 8 * 16000 / (96000 * 1152) = 4.74.
  EXPECT_EQ(r.a.totalFrames, 4u);
}

// Examination stops after the block in which the hundredth header was seen.
TEST(AnalyzeMp3Source, StopsAfterTheBlockWithTheHundredthHeader) {
  struct Case {
    std::uint32_t firstBlock, secondBlock;
    std::int32_t expectedMax;
  };
  for (const Case c : {Case{60, 40, 128}, Case{60, 39, 320}, Case{100, 0, 128}, Case{99, 0, 320}}) {
    Bytes image = Zeros(3 * kScanBlockSize);
    for (std::uint32_t i = 0; i < c.firstBlock; ++i) PutCbr128(image, i * 40);
    for (std::uint32_t i = 0; i < c.secondBlock; ++i) PutCbr128(image, kScanBlockSize + i * 40);
    PutHeader(image, 2 * kScanBlockSize + 7, k320);
    const fixture::Analysis r = AnalyzeImage(image);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.a.maxBitrate, c.expectedMax) << c.firstBlock << "+" << c.secondBlock;
  }
}

TEST(AnalyzeMp3Source, BlocksThatCount) {
  struct Case {
    const char* name;
    Bytes image;
    bool ok;
  };
  Bytes secondBlockOnly = Zeros(2 * kScanBlockSize);
  PutCbr128(secondBlockOnly, kScanBlockSize + 10);
  Bytes inShortTail = Zeros(kScanBlockSize + 100);
  PutCbr128(inShortTail, kScanBlockSize + 10);
  Bytes straddling = Zeros(2 * kScanBlockSize);
  PutCbr128(straddling, kScanBlockSize - 2);
  Bytes text(8192, 'a');
  const Case cases[] = {
      {"exactly one block", fixture::SilentFrames(1, fixture::kCbr128, 4096), true},
      {"one byte short of a block", Bytes(fixture::SilentFrames(1, fixture::kCbr128, 4095)), false},
      {"first block empty, second with a header", secondBlockOnly, true},
      {"header only in the short remainder", inShortTail, false},
      {"header across a block boundary", straddling, false},
      {"text", text, false},
      {"empty", Bytes{}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(AnalyzeImage(c.image).ok, c.ok) << c.name;
}

TEST(AnalyzeMp3Source, FailedAnalysisStillKnowsTheSize) {
  const fixture::Analysis r = AnalyzeImage(Zeros(5000));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.a.fileSize, 5000u);
}

TEST(AnalyzeMp3File, OpensByNameShowsTheGivenPathAndFailsOnAMissingFile) {
  Mp3Analysis a{};
  EXPECT_FALSE(AnalyzeMp3File(std::filesystem::path("no/such/file.mp3").c_str(), "shown.mp3", a));
  EXPECT_STREQ(a.sourcePath, "shown.mp3");
  fixture::TempDir dir;
  Mp3Analysis b{};
  EXPECT_FALSE(AnalyzeMp3File(dir.Path().c_str(), "", b));
  fixture::WriteBytes(dir.File("a.mp3"), fixture::SilentFrames(20));
  Mp3Analysis c{};
  EXPECT_TRUE(AnalyzeMp3File(dir.File("a.mp3").c_str(), "a.mp3", c));
  EXPECT_EQ(c.fileSize, 20u * 417u);
  EXPECT_STREQ(c.sourcePath, "a.mp3");
}

// The input is read through a window of blocks and read-ahead; wherever the
// tag ends and the file stops, the figures are those of the frames alone,
// and a file on disk gives the same record as its image in memory.
TEST(AnalyzeMp3Source, TagsAndLengthsAroundTheReadWindow) {
  // A stream whose bit rate changes every frame, so that the blocks taken
  // show in the statistics.
  Bytes frames;
  const std::uint8_t rates[] = {0x90, 0xA0, 0xB0, 0x80, 0xC0};
  for (std::size_t i = 0; i < 400; ++i) {
    const fixture::Header h{0xFF, 0xFB, rates[i % 5], 0x64};
    const Bytes frame = fixture::SilentFrames(1, h, 300 + (i % 7) * 50);
    frames.insert(frames.end(), frame.begin(), frame.end());
  }
  fixture::TempDir dir;
  for (const std::size_t tagSize :
       {0u, 1u, 4086u, 4087u, 49141u, 49142u, 49152u, 53238u, 100000u, 262144u}) {
    for (const std::size_t audioBytes :
         std::initializer_list<std::size_t>{4096, 40000, 49152, 49153, 98304, frames.size()}) {
      const Bytes audio(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(audioBytes));
      // A title in the tag's last bytes shows that the whole tag was searched,
      // whether the window held it or it was read on its own.
      const Bytes title = fixture::TextFrame("TIT2", "End");
      const bool titled = tagSize >= title.size();
      const Bytes body =
          titled ? fixture::Concat({Bytes(tagSize - title.size(), 0), title}) : Bytes(tagSize, 0);
      const Bytes image = fixture::Concat({fixture::Id3v2Tag(body), audio});
      const fixture::Analysis tagged = AnalyzeImage(image);
      const fixture::Analysis plain = AnalyzeImage(audio);
      const std::string where = std::to_string(tagSize) + " + " + std::to_string(audioBytes);
      ASSERT_EQ(tagged.ok, plain.ok) << where;
      EXPECT_EQ(tagged.a.hasId3v2, 1) << where;
      EXPECT_STREQ(tagged.a.title, titled ? "End" : "") << where;
      EXPECT_EQ(tagged.a.averageBitrate, plain.a.averageBitrate) << where;
      EXPECT_EQ(tagged.a.minBitrate, plain.a.minBitrate) << where;
      EXPECT_EQ(tagged.a.maxBitrate, plain.a.maxBitrate) << where;
      EXPECT_EQ(tagged.a.totalFrames, plain.a.totalFrames) << where;

      fixture::WriteBytes(dir.File("a.mp3"), image);
      Mp3Analysis fromFile;
      Mp3Analysis fromMemory;
      std::memset(&fromFile, 0, sizeof fromFile);
      std::memset(&fromMemory, 0, sizeof fromMemory);
      EXPECT_EQ(AnalyzeMp3File(dir.File("a.mp3").c_str(), "", fromFile), tagged.ok) << where;
      AnalyzeMp3Source(MemorySource(image.data(), image.size()), fromMemory);
      EXPECT_EQ(std::memcmp(&fromFile, &fromMemory, sizeof fromFile), 0) << where;
    }
  }
}

TEST(EstimateTotalFrames, FloorOfTheExactQuotient) {
  struct Case {
    std::uint64_t bytes;
    std::int32_t kbps, rate;
    std::uint64_t frames;
  };
  const Case cases[] = {
      {83400, 128, 44100, 199},
      {417 * 1000, 128, 44100, 997},  // 417 < 417.96 bytes per frame
      {418 * 1000, 128, 44100, 1000},
      {0, 128, 44100, 0},
      {4096, 448, 32000, 2},
      {5ull << 30, 128, 44100, (5ull << 30) * 8 * 44100 / (128 * 1152000)},
      // bytes * 8 * 48000 / (8 * 1000 * 1152) is bytes / 24 exactly: no
      // 64-bit product could hold bytes * 384000 here.
      {std::numeric_limits<std::uint64_t>::max(), 8, 48000,
       std::numeric_limits<std::uint64_t>::max() / 24},
      {1000, 0, 44100, 0},
      {1000, 128, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EstimateTotalFrames(c.bytes, c.kbps, c.rate), c.frames) << c.bytes;
  }
}

}  // namespace
}  // namespace tolvanex

namespace tolvanex {
namespace {

// Counts the reads and the bytes they take.
struct ByteCounter {
  ByteSource memory;
  mutable int reads;
  mutable std::uint64_t bytes;
};

bool CountBytes(const ByteSource& self, std::uint64_t offset, void* buffer, std::size_t length) {
  const auto& counter = *static_cast<const ByteCounter*>(self.context);
  ++counter.reads;
  counter.bytes += length;
  return ReadAt(counter.memory, offset, buffer, length);
}

// A frame of an ID3v2.3 tag: identifier, big-endian size, no flags.
Bytes Frame23(std::string_view id, const Bytes& body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  Bytes frame(id.begin(), id.end());
  for (int shift = 24; shift >= 0; shift -= 8) {
    frame.push_back(static_cast<std::uint8_t>(n >> shift));
  }
  frame.push_back(0);
  frame.push_back(0);
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

Bytes Latin1Text(std::string_view text) {
  Bytes body{0};
  body.insert(body.end(), text.begin(), text.end());
  return body;
}

// The tags as a player shows them, asked beside the stream figures: the
// analysis and the figures as without them, the tags as read on their own,
// no read more where the tag lies in the first window, and past it a few
// reads of frame headers, never the picture's bytes.
TEST(AnalyzeMp3Source, PlayerTagsChangeNothingElseAndReadOnlyHeaders) {
  const Bytes audio = fixture::SilentFrames(200);
  const Bytes v1 = fixture::Id3v1Tag({"Title", "Artist", "Album", "2001", "", 17});
  const Bytes text =
      fixture::Concat({Frame23("TIT2", Latin1Text("Song")), Frame23("TPE1", Latin1Text("Band")),
                       Frame23("TCON", Latin1Text("(17)"))});
  struct Case {
    const char* name;
    std::size_t picture;  // the APIC body before the text frames; 0 for none
    bool withId3v1;
    int mostExtraReads;
  };
  const Case cases[] = {
      {"no tags", 0, false, 0},
      {"a small tag and ID3v1", 0, true, 0},
      {"a 20 KB picture first", 20000, true, 0},
      {"a 2 MB picture first", 2 << 20, true, 1},
      {"a 20 MB picture first", 20 << 20, false, 1},
  };
  for (const Case& c : cases) {
    const Bytes frames =
        c.picture > 0 ? fixture::Concat({Frame23("APIC", Bytes(c.picture, 0x55)), text}) : text;
    const Bytes image =
        fixture::Concat({c.picture > 0 || c.withId3v1 ? fixture::Id3v2Tag(frames) : Bytes{}, audio,
                         c.withId3v1 ? v1 : Bytes{}});
    ByteCounter without{MemorySource(image.data(), image.size()), 0, 0};
    ByteCounter with{MemorySource(image.data(), image.size()), 0, 0};
    Mp3Analysis a;
    Mp3Analysis b;
    std::memset(&a, 0, sizeof a);
    std::memset(&b, 0, sizeof b);
    StreamFigures figuresA{};
    StreamFigures figuresB{};
    const auto tags = std::make_unique<PlayerTags>();
    const auto alone = std::make_unique<PlayerTags>();
    const bool ok = AnalyzeMp3Source({CountBytes, &without, image.size()}, a, &figuresA);
    EXPECT_EQ(AnalyzeMp3Source({CountBytes, &with, image.size()}, b, &figuresB, tags.get()), ok)
        << c.name;
    EXPECT_TRUE(ok) << c.name;
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << c.name;
    EXPECT_EQ(figuresA.streamSamples, figuresB.streamSamples) << c.name;
    EXPECT_EQ(figuresA.problems, figuresB.problems) << c.name;
    ASSERT_TRUE(ReadPlayerTags(MemorySource(image.data(), image.size()), *alone));
    EXPECT_EQ(std::memcmp(tags.get(), alone.get(), sizeof *tags), 0) << c.name;
    EXPECT_LE(with.reads - without.reads, c.mostExtraReads) << c.name;
    EXPECT_LE(with.bytes - without.bytes, 4096u) << c.name;
    if (c.picture > 0 || c.withId3v1) {
      EXPECT_STREQ(tags->title, "Song") << c.name;
      EXPECT_STREQ(tags->genre, "Rock") << c.name;
      EXPECT_EQ(tags->coverArt, c.picture > 0) << c.name;
    }
  }
}

}  // namespace
}  // namespace tolvanex
