/*
 * These tests build small MPEG streams and tags in memory, hand them to the stream readers and
 * compare the resulting figures with numbers worked out by hand. Helpers make frames whose spacing
 * matches their headers, then replace the first one by a Xing, Info or VBRI frame, with or without
 * a LAME tag. The image goes through ReadStreamFigures, which fills a StreamFigures record;
 * FullScanStream then takes that filled record and refines it by a walk. Further tests run the
 * same images through the whole analysis and require identical figures, an unchanged analysis
 * record and a bounded number of reads.
 */
#include "analysis/stream_figures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "analysis/frame_header.h"
#include "analysis/full_scan.h"
#include "analysis/stream_analysis.h"
#include "counting_source.h"
#include "mp3_fixture.h"

namespace tolvanex {
namespace {

using fixture::Bytes;
using fixture::Concat;
using fixture::Header;

// Layer III headers, each with the offset of its Xing tag after the side information.
constexpr Header kMpeg1Stereo{0xFF, 0xFB, 0x90, 0x64};  // 128 kbps, 44.1 kHz: 417 bytes, at 36
constexpr Header kMpeg1Mono{0xFF, 0xFB, 0x90, 0xC4};    // at 21
// The lowest bit of the second byte is 0 when a CRC is present, so 0xFA differs from 0xFB in that
// bit alone. The CRC takes two bytes between the header and the side information.
constexpr Header kMpeg1Crc{0xFF, 0xFA, 0x90, 0x64};     // protected: a CRC after the header
// Differs from kMpeg1Stereo in the sample-rate index alone, so both decode, yet the two cannot
// follow one another in a single stream. A frame is 144 * 128000 / 48000 = 384 bytes.
constexpr Header kMpeg1At48k{0xFF, 0xFB, 0x94, 0x64};
constexpr Header kMpeg2Stereo{0xFF, 0xF3, 0x80, 0x40};   // 64 kbps, 22.05 kHz: 208 bytes, at 21
constexpr Header kMpeg2Mono{0xFF, 0xF3, 0x80, 0xC0};     // at 13
constexpr Header kMpeg25Stereo{0xFF, 0xE3, 0x48, 0x40};  // 32 kbps, 8 kHz: 288 bytes, at 21
constexpr Header kLayer2{0xFF, 0xFD, 0xA0, 0x04};        // MPEG-1 Layer II, 192 kbps, 44.1 kHz

// The length comes from FrameLength itself, so images built with it agree with the reader by
// construction. The FrameLength test, which uses literal lengths, is what ties these images to
// real frame sizes.
std::uint32_t LengthOf(const Header& h) {
  FrameHeaderInfo info{};
  EXPECT_TRUE(DecodeFrameHeader(h.data(), info));
  return FrameLength(info, frame_header::PaddingBit(h.data()));
}

// Spaces the frames by the length their header implies, so the next header lies exactly where a
// reader looks for it. Free-format streams can't be made this way, since their header gives no
// length; those cases call SilentFrames with an explicit one.
Bytes Frames(const Header& h, std::size_t count) {
  return fixture::SilentFrames(count, h, LengthOf(h));
}

// Xing and VBRI counts are plain big-endian numbers, not the 7-bit groups of ID3v2 sizes. An APE
// footer needs the opposite byte order and is written separately.
Bytes Be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// The 36-byte LAME tag: encoder text, revision and method, delay and padding.
Bytes LameTag(std::string_view encoder, std::uint8_t method, std::uint16_t delay,
              std::uint16_t padding) {
  // Bytes left at zero also end an encoder text shorter than nine characters.
  Bytes tag(36, 0);
  // The text field is nine bytes wide. Cutting here keeps a longer text out of byte 9, which holds
  // the method.
  fixture::Put(tag, 0, encoder.substr(0, 9));
  // The low four bits are the method and the high four the revision, so 0x14 is method 4 of
  // revision 1.
  tag[9] = method;
  tag[21] = static_cast<std::uint8_t>(delay >> 4);
  // Delay and padding are 12 bits each, packed into three bytes, and this middle byte is shared.
  // Delay 576 (0x240) and padding 756 (0x2F4) give 0x24, 0x02, 0xF4: the low four bits of the
  // delay are 0 and the high four of the padding are 2.
  tag[22] = static_cast<std::uint8_t>(((delay & 0xF) << 4) | (padding >> 8));
  tag[23] = static_cast<std::uint8_t>(padding);
  return tag;
}

// A frame of header `h` holding `tag` ("Xing" or "Info") at `at`, the fields
// `flags` names (the TOC as 100 rising bytes, quality 0), then `lame`.
Bytes XingFrame(const Header& h, std::size_t at, std::string_view tag, std::uint32_t flags,
                std::uint32_t frames, std::uint32_t bytes, const Bytes& lame = {}) {
  // Tag and flags take eight bytes. The optional fields follow in a fixed order and an absent one
  // leaves no gap, so whatever comes later moves forward. With flags 0xF the fields end 120 bytes
  // after the start of the tag, which puts the LAME tag of an MPEG-1 stereo frame at 36 + 120 =
  // 156.
  Bytes fields = Concat({fixture::Text(tag), Be32(flags)});
  if (flags & 1) fields = Concat({fields, Be32(frames)});
  if (flags & 2) fields = Concat({fields, Be32(bytes)});
  if (flags & 4) {
    // Entry i is the share of the bytes, in 256ths, that lies before i percent of the duration.
    // Entry 50 is 100, not 128, so a position found through this table differs from one found by
    // plain proportion, and a test can tell the two apart.
    for (std::uint8_t i = 0; i < 100; ++i) fields.push_back(static_cast<std::uint8_t>(i * 2));
  }
  if (flags & 8) fields = Concat({fields, Be32(0)});
  fields = Concat({fields, lame});
  Bytes frame = Frames(h, 1);
  // Keeps the header and the bytes up to the tag and drops the rest, so that the fields land at
  // `at` whatever the frame's own length.
  frame.resize(at);
  frame = Concat({frame, fields});
  // Restores the exact frame length, padding or cutting as needed. Otherwise the header of the
  // frame appended next would not be found where this header says it is, and the stream would not
  // be recognised.
  frame.resize(LengthOf(h), 0);  // a field past the frame is cut with it
  return frame;
}

// A VBRI frame; with `entries`, a table of contents of that many two-byte
// entries, each the bytes of an equal share of the frames.
Bytes VbriFrame(const Header& h, std::uint32_t bytes, std::uint32_t frames,
                std::uint16_t entries = 0) {
  Bytes frame = Frames(h, 1);
  // A VBRI tag lies at byte 36 whatever the version or the channel mode. The tests use it in mono
  // frames, where a Xing tag would lie at 21.
  fixture::Put(frame, 36, "VBRI");
  fixture::Put(frame, 40, {0, 1, 0x02, 0x40, 0, 75});  // version 1, delay 576, quality 75
  const Bytes counts = Concat({Be32(bytes), Be32(frames)});
  // The byte count goes to offset 46 and the frame count to 50, the reverse of the Xing order.
  std::copy(counts.begin(), counts.end(), frame.begin() + 46);
  if (entries > 0) {
    // Each entry covers the same number of frames, and the division drops a remainder, so `frames`
    // should be a multiple of `entries`. For 100 frames and 10 entries, each covers 10 frames.
    const std::uint16_t per = static_cast<std::uint16_t>(frames / entries);
    // 417 is the length of an unpadded 128 kbps frame at 44.1 kHz, so a table is right for such
    // headers alone. Ten frames give 4170; the product must fit 16 bits, which limits an entry to
    // 157 frames.
    const std::uint16_t share = static_cast<std::uint16_t>(per * 417);
    // Four 16-bit values head the table: the number of entries, a scale of 1, an entry size of 2
    // bytes and the frames per entry. The entries begin right after them, at 62.
    fixture::Put(frame, 54,
                 {static_cast<std::uint8_t>(entries >> 8), static_cast<std::uint8_t>(entries), 0, 1,
                  0, 2, static_cast<std::uint8_t>(per >> 8), static_cast<std::uint8_t>(per)});
    for (std::uint16_t k = 0; k < entries; ++k) {
      fixture::Put(frame, 62 + 2u * k,
                   {static_cast<std::uint8_t>(share >> 8), static_cast<std::uint8_t>(share)});
    }
  }
  return frame;
}

// The result of the read is dropped on purpose: callers look at hasFirstFrame, and the failing
// cases need the record as a failed read leaves it.
StreamFigures Read(const Bytes& image) {
  StreamFigures f{};
  ReadStreamFigures(MemorySource(image.data(), image.size()), f);
  return f;
}

// Every field, for comparing two records.
auto Fields(const StreamFigures& f) {
  // The values are copied, so the tuple may outlive a temporary record, as in Fields(Read(image)).
  // The encoder is turned into a string to compare its text; an array would decay to a pointer
  // here and two equal records would differ. Problems, parts, the audio bounds and fullScan are
  // not included, so a test that cares for them checks them separately.
  return std::make_tuple(f.hasFirstFrame, f.firstFrameOffset, f.firstFrameLength, f.versionCode,
                         f.layer, f.sampleRate, f.channels, f.bitrateKbps, f.vbrHeader,
                         f.hasHeaderFrames, f.headerFrames, f.hasHeaderBytes, f.headerBytes,
                         f.hasLameTag, std::string(f.encoder), f.lameMethod, f.encoderDelay,
                         f.encoderPadding, f.streamFrames, f.streamSamples, f.streamDurationSeconds,
                         f.streamBitrate, f.bitrateMode, f.durationExact);
}

TEST(FrameLength, FromBitRateSampleRatePaddingAndLayer) {
  struct Case {
    Header h;
    std::uint32_t length, samples;
  };
  const Case cases[] = {
      {{0xFF, 0xFB, 0x90, 0x64}, 417, 1152},   // MPEG-1 Layer III 128 kbps 44.1 kHz
      {{0xFF, 0xFB, 0x92, 0x64}, 418, 1152},   // padded
      {{0xFF, 0xFB, 0xE4, 0x64}, 960, 1152},   // 320 kbps 48 kHz
      {{0xFF, 0xF3, 0x80, 0x40}, 208, 576},    // MPEG-2 Layer III 64 kbps 22.05 kHz
      {{0xFF, 0xE3, 0x48, 0x40}, 288, 576},    // MPEG-2.5 Layer III 32 kbps 8 kHz
      {{0xFF, 0xE3, 0x42, 0x40}, 209, 576},    // MPEG-2.5 32 kbps 11.025 kHz, padded
      {{0xFF, 0xFD, 0xA0, 0x04}, 626, 1152},   // MPEG-1 Layer II 192 kbps 44.1 kHz
      {{0xFF, 0xE5, 0xEA, 0x00}, 2881, 1152},  // MPEG-2.5 Layer II 160 kbps 8 kHz, padded
      {{0xFF, 0xFF, 0x40, 0x00}, 136, 384},    // MPEG-1 Layer I 128 kbps 44.1 kHz: 34 slots
      {{0xFF, 0xFF, 0x42, 0x00}, 140, 384},    // padded by one 4-byte slot
      {{0xFF, 0xF7, 0x60, 0x00}, 208, 384},    // MPEG-2 Layer I 96 kbps 22.05 kHz
  };
  for (const Case& c : cases) {
    FrameHeaderInfo info{};
    ASSERT_TRUE(DecodeFrameHeader(c.h.data(), info));
    EXPECT_EQ(FrameLength(info, frame_header::PaddingBit(c.h.data())), c.length)
        << int{c.h[1]} << " " << int{c.h[2]};
    EXPECT_EQ(SamplesPerFrame(info.versionCode, info.layer), c.samples) << int{c.h[1]};
  }
}

TEST(StreamStart, AfterTheTagOfAnySizeAndItsFooter) {
  struct Case {
    const char* name;
    Bytes head;
    std::uint64_t start;
  };
  // Each source holds just the tag header, so the start has to follow from the ten header bytes
  // even where the tag would end far past the source. The size is syncsafe: 0x12, 0x27, 0x60 is 18
  // * 16384 + 39 * 128 + 96 = 300000, plus 10 for the header. A footer adds another 10, in version
  // 2.4 alone.
  const Case cases[] = {
      {"no tag", {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0, 0, 0}, 0},
      {"v2.3 tag of 100 bytes", {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 100}, 110},
      {"v2.4 tag with the footer flag", {'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, 100}, 120},
      {"the same flag in v2.3 is no footer", {'I', 'D', '3', 3, 0, 0x10, 0, 0, 0, 100}, 110},
      {"tag over 256 KiB", {'I', 'D', '3', 3, 0, 0, 0, 0x12, 0x27, 0x60}, 300010},
      {"largest syncsafe size",
       {'I', 'D', '3', 4, 0, 0x10, 0x7F, 0x7F, 0x7F, 0x7F},
       0x0FFFFFFFu + 20},
      {"shorter than a tag header", {'I', 'D', '3', 3, 0, 0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StreamStart(MemorySource(c.head.data(), c.head.size())), c.start) << c.name;
  }
}

TEST(StreamEnd, BeforeAnId3v1Tag) {
  const Bytes audio = Frames(kMpeg1Stereo, 2);
  const Bytes tagged = Concat({audio, fixture::Id3v1Tag({"T", "A", "B", "2000", "", 0})});
  const Bytes tagOnly = fixture::Id3v1Tag({"T", "A", "B", "2000", "", 0});
  EXPECT_EQ(StreamEnd(MemorySource(audio.data(), audio.size())), audio.size());
  EXPECT_EQ(StreamEnd(MemorySource(tagged.data(), tagged.size())), audio.size());
  // A file that is nothing but the 128-byte tag has an empty audio range, not an unrecognised
  // tail.
  EXPECT_EQ(StreamEnd(MemorySource(tagOnly.data(), tagOnly.size())), 0u);
  // With its first byte gone the tag is 127 bytes, too short to be one. The end must stay at 127;
  // subtracting 128 without a length check would wrap round.
  EXPECT_EQ(StreamEnd(MemorySource(tagOnly.data() + 1, 127)), 127u);
}

TEST(DecodeStreamFigures, FirstFrameIsOneThatAnotherOfTheSameStreamFollows) {
  const Bytes id3 = fixture::Id3v2Tag(Bytes(90, 0));
  // The size field says 90 and leaves out both the 10-byte header and the 10-byte footer, so audio
  // placed after this tag starts at 110.
  Bytes footer = fixture::Id3v2Tag(90, Bytes(90, 0), 4);
  footer[5] = 0x10;
  footer = Concat({footer, fixture::Text("3DI"), Bytes(7, 0)});
  // A tag whose size leaves out its padding, where a lone header lies.
  const Bytes syncInTagPadding =
      Concat({fixture::Id3v2Tag(10, Bytes(10, 0)), Bytes{0xFF, 0xFB, 0x90, 0x64}, Bytes(36, 0)});
  Bytes noise(300, 0x55);
  // A header alone proves nothing. This one points to byte 7 + 417 = 424, which lies 124 bytes
  // into the first real frame at 300, so no second header confirms it.
  fixture::Put(noise, 7, {0xFF, 0xFB, 0x90, 0x64});  // no header 417 bytes on
  fixture::Put(noise, 100, {0xFF, 0xFF, 0xFF});      // no header at all
  // The first frame is whole, but the header after it gives 48 kHz and so can't confirm a 44.1 kHz
  // stream. The stream starts at 417, and the frame before it counts as junk.
  const Bytes otherRate = Concat({Frames(kMpeg1Stereo, 1), Frames(kMpeg1At48k, 3)});
  const Bytes bigTag = fixture::Id3v2Tag(Bytes(300000, 0));
  struct Case {
    const char* name;
    Bytes image;
    bool found;
    std::uint64_t offset = 0;
    std::int32_t version = 0, layer = 0, rate = 0, channels = 0, kbps = 0;
  };
  // Several rules show in pairs of cases. The search covers 65536 positions after the leading
  // tags, so offset 65535 is found and 65536 is not. Two frames are enough when they run to the
  // end of the audio or to a header cut short by it; when other bytes follow, three are too few
  // and four are enough. Free format has no bit rate in its header, so it comes from the spacing:
  // 1306 * 44100 / 144 is about 400 kbps.
  const Case cases[] = {
      {"no tag", Frames(kMpeg1Stereo, 2), true, 0, 10, 3, 44100, 2, 128},
      {"after a tag", Concat({id3, Frames(kMpeg1Stereo, 2)}), true, 100, 10, 3, 44100, 2, 128},
      {"after a v2.4 footer", Concat({footer, Frames(kMpeg1Mono, 2)}), true, 110, 10, 3, 44100, 1,
       128},
      {"after a tag over 256 KiB", Concat({bigTag, Frames(kMpeg1Stereo, 2)}), true, 300010, 10, 3,
       44100, 2, 128},
      {"false sync in the tag's padding", Concat({syncInTagPadding, Frames(kMpeg1Stereo, 2)}), true,
       60, 10, 3, 44100, 2, 128},
      {"false syncs in noise", Concat({noise, Frames(kMpeg1Stereo, 2)}), true, 300, 10, 3, 44100, 2,
       128},
      {"next header of another sample rate", otherRate, true, 417, 10, 3, 48000, 2, 128},
      {"zeros before the stream", Concat({Bytes(4096, 0), Frames(kMpeg1Stereo, 2)}), true, 4096, 10,
       3, 44100, 2, 128},
      {"last position searched", Concat({Bytes(65535, 0), Frames(kMpeg1Stereo, 2)}), true, 65535,
       10, 3, 44100, 2, 128},
      {"past the search", Concat({Bytes(65536, 0), Frames(kMpeg1Stereo, 2)}), false},
      {"a second ID3v2 tag", Concat({id3, id3, Frames(kMpeg1Stereo, 2)}), true, 200, 10, 3, 44100,
       2, 128},
      {"one frame and nothing after", Frames(kMpeg1Stereo, 1), false},
      {"two frames and a header cut short",
       Concat({Frames(kMpeg1Stereo, 2), Bytes{0xFF, 0xFB, 0x90}}), true, 0, 10, 3, 44100, 2, 128},
      {"three frames and other bytes", Concat({Frames(kMpeg1Stereo, 3), Bytes(10, 0x55)}), false},
      {"four frames and other bytes", Concat({Frames(kMpeg1Stereo, 4), Bytes(10, 0x55)}), true, 0,
       10, 3, 44100, 2, 128},
      {"free format at 400 kbps", fixture::SilentFrames(4, {0xFF, 0xFB, 0x00, 0x64}, 1306), true, 0,
       10, 3, 44100, 2, 400},
      {"next header cut short", Concat({Frames(kMpeg1Stereo, 1), Bytes{0xFF, 0xFB, 0x90}}), false},
      {"MPEG-2", Frames(kMpeg2Mono, 2), true, 0, 20, 3, 22050, 1, 64},
      {"MPEG-2.5", Frames(kMpeg25Stereo, 2), true, 0, 25, 3, 8000, 2, 32},
      {"Layer II", Frames(kLayer2, 2), true, 0, 10, 2, 44100, 2, 192},
      {"Layer I", Frames({0xFF, 0xFF, 0x40, 0x00}, 2), true, 0, 10, 1, 44100, 2, 128},
      {"empty", Bytes{}, false},
      {"a tag and nothing after", id3, false},
  };
  for (const Case& c : cases) {
    const StreamFigures f = Read(c.image);
    ASSERT_EQ(f.hasFirstFrame, c.found) << c.name;
    if (!c.found) {
      EXPECT_EQ(f.problems, stream_problem::kNoStream) << c.name;
      EXPECT_EQ(f.parts, 0u) << c.name;
      // Apart from the audio bounds and the problem bits, a failed read has to leave the record as
      // if just created. Rejected candidates were decoded on the way, and none of their values may
      // remain in it.
      StreamFigures none{};
      none.audioStart = f.audioStart;
      none.audioEnd = f.audioEnd;
      none.problems = f.problems;
      EXPECT_EQ(Fields(f), Fields(none)) << c.name;
      continue;
    }
    // The expected problem is picked by the case's name, so renaming a case can change what is
    // checked here. Zeros or a second ID3v2 tag before the stream are not junk; headers that fail
    // to be confirmed are.
    const bool junk = std::string_view(c.name).starts_with("false sync") ||
                      std::string_view(c.name) == "next header of another sample rate";
    EXPECT_EQ(f.problems, junk ? stream_problem::kLeadingJunk : 0u) << c.name;
    EXPECT_EQ(f.parts, 1u) << c.name;
    EXPECT_EQ(f.firstFrameOffset, c.offset) << c.name;
    EXPECT_EQ(f.versionCode, c.version) << c.name;
    EXPECT_EQ(f.layer, c.layer) << c.name;
    EXPECT_EQ(f.sampleRate, c.rate) << c.name;
    EXPECT_EQ(f.channels, c.channels) << c.name;
    EXPECT_EQ(f.bitrateKbps, c.kbps) << c.name;
    EXPECT_EQ(f.vbrHeader, VbrHeaderKind::kNone) << c.name;
  }
}

// Where the Xing tag lies: after the header, the CRC and the side
// information, whose size depends on the version and on mono; LAME leaves
// the CRC out of the count.
TEST(DecodeStreamFigures, XingTagAfterTheSideInformation) {
  struct Case {
    const char* name;
    Header h;
    std::size_t at;
    VbrHeaderKind kind;
  };
  // `at` includes the four header bytes. Side information is 32 bytes for MPEG-1 stereo, 17 for
  // MPEG-1 mono and for MPEG-2 or 2.5 stereo, and 9 for their mono, which gives 36, 21 and 13.
  // With a CRC both 36 and 38 must be accepted; without one, 38 must not be. The cases at a wrong
  // offset check that the tag isn't simply searched for.
  const Case cases[] = {
      {"MPEG-1 stereo", kMpeg1Stereo, 36, VbrHeaderKind::kXing},
      {"MPEG-1 mono", kMpeg1Mono, 21, VbrHeaderKind::kXing},
      {"MPEG-2 stereo", kMpeg2Stereo, 21, VbrHeaderKind::kXing},
      {"MPEG-2 mono", kMpeg2Mono, 13, VbrHeaderKind::kXing},
      {"MPEG-2.5 stereo", kMpeg25Stereo, 21, VbrHeaderKind::kXing},
      {"CRC, then the side information", kMpeg1Crc, 38, VbrHeaderKind::kXing},
      {"CRC, where LAME writes it", kMpeg1Crc, 36, VbrHeaderKind::kXing},
      {"MPEG-1 stereo at the mono offset", kMpeg1Stereo, 21, VbrHeaderKind::kNone},
      {"MPEG-1 mono at the stereo offset", kMpeg1Mono, 36, VbrHeaderKind::kNone},
      {"MPEG-2 stereo at the MPEG-1 offset", kMpeg2Stereo, 36, VbrHeaderKind::kNone},
      {"no CRC, yet after one", kMpeg1Stereo, 38, VbrHeaderKind::kNone},
      {"Layer II holds no Xing frame", kLayer2, 36, VbrHeaderKind::kNone},
  };
  for (const Case& c : cases) {
    // The ordinary frame at the end is needed: without a second header the first frame would not
    // be accepted and nothing in it would be read.
    const Bytes image = Concat({XingFrame(c.h, c.at, "Xing", 3, 50, 9000), Frames(c.h, 1)});
    const StreamFigures f = Read(image);
    ASSERT_TRUE(f.hasFirstFrame) << c.name;
    EXPECT_EQ(f.vbrHeader, c.kind) << c.name;
    // When the tag isn't recognised, the frame counts as ordinary audio and the count of 50
    // written in it must not show up.
    EXPECT_EQ(f.hasHeaderFrames, c.kind != VbrHeaderKind::kNone) << c.name;
    EXPECT_EQ(f.headerFrames, c.kind != VbrHeaderKind::kNone ? 50u : 0u) << c.name;
  }
}

// Each field only when its flag says it is there, and the LAME tag after
// the fields there are.
TEST(DecodeStreamFigures, XingFieldsByTheirFlags) {
  const Bytes lame = LameTag("LAME3.100", 0x04, 576, 756);
  struct Case {
    const char* name;
    std::string_view tag;
    std::uint32_t flags;
    bool frames, bytes;
  };
  const Case cases[] = {
      {"no fields", "Xing", 0x0, false, false},
      {"frames", "Xing", 0x1, true, false},
      {"bytes", "Xing", 0x2, false, true},
      {"TOC alone", "Xing", 0x4, false, false},
      {"quality alone", "Xing", 0x8, false, false},
      {"frames and TOC", "Xing", 0x5, true, false},
      {"bytes and quality", "Xing", 0xA, false, true},
      {"all", "Xing", 0xF, true, true},
      {"all, as Info", "Info", 0xF, true, true},
  };
  for (const Case& c : cases) {
    // The byte count includes the Xing frame itself and the frame count does not, hence 78 * 417
    // bytes beside 77 frames.
    const Bytes image = Concat({XingFrame(kMpeg1Stereo, 36, c.tag, c.flags, 77, 78 * 417, lame),
                                Frames(kMpeg1Stereo, 77)});
    const StreamFigures f = Read(image);
    ASSERT_TRUE(f.hasFirstFrame) << c.name;
    EXPECT_EQ(f.vbrHeader, c.tag == "Xing" ? VbrHeaderKind::kXing : VbrHeaderKind::kInfo) << c.name;
    EXPECT_EQ(f.hasHeaderFrames, c.frames) << c.name;
    EXPECT_EQ(f.headerFrames, c.frames ? 77u : 0u) << c.name;
    EXPECT_EQ(f.hasHeaderBytes, c.bytes) << c.name;
    // A count whose flag is clear must stay 0. If the reader took fields at fixed places, it would
    // read the next field, or the LAME tag, as a count.
    EXPECT_EQ(f.headerBytes, c.bytes ? 78u * 417 : 0u) << c.name;
    EXPECT_TRUE(f.hasLameTag) << c.name;
    EXPECT_STREQ(f.encoder, "LAME3.100") << c.name;
    EXPECT_EQ(f.encoderDelay, 576) << c.name;
    EXPECT_EQ(f.encoderPadding, 756) << c.name;
    // Only counts the file's size bears out are exact.
    EXPECT_EQ(f.durationExact, c.frames && c.bytes) << c.name;
    // This holds for each set of flags, so without a frame count in the header the number has to
    // come from the audio itself, with the Xing frame left out.
    EXPECT_EQ(f.streamFrames, 77u) << c.name;
    EXPECT_EQ(f.problems, 0u) << c.name;
  }
}

// A field or the LAME tag that would run past the frame stays unknown: an
// MPEG-2.5 mono frame at 8 kHz grows by 72 bytes per 8 kbps, from 72 bytes,
// and the LAME tag lies after the fields the flags name.
TEST(DecodeStreamFigures, FieldsPastTheFrameStayUnknown) {
  const Bytes lame = LameTag("LAME3.100", 0x01, 576, 1000);
  constexpr std::size_t at = 13;  // after 9 bytes of side information
  for (const std::uint32_t flags : {0x3u, 0x7u, 0xFu}) {
    // The 8 stands for tag and flags, the two 4s for the counts. That gives 29 for flags 0x3, 129
    // for 0x7 and 133 for 0xF.
    const std::size_t lameAt =
        at + 8 + 4 + 4 + ((flags & 4) != 0 ? 100 : 0) + ((flags & 8) != 0 ? 4 : 0);
    // Index 0 would be free format and 15 is not a valid bit rate, so 1 to 14 covers the headers
    // with a length of their own.
    for (std::uint8_t index = 1; index <= 14; ++index) {
      // The 0x08 sets sample-rate index 2, which is 8 kHz in MPEG-2.5, and 0xC0 makes the frame
      // mono.
      const Header h{0xFF, 0xE3, static_cast<std::uint8_t>(index << 4 | 0x08), 0xC0};
      const std::size_t length = LengthOf(h);
      const Bytes image = Concat({XingFrame(h, at, "Info", flags, 40, 5000, lame), Frames(h, 1)});
      const StreamFigures f = Read(image);
      const std::string where = std::to_string(flags) + " in " + std::to_string(length);
      ASSERT_TRUE(f.hasFirstFrame) << where;
      EXPECT_EQ(f.vbrHeader, VbrHeaderKind::kInfo) << where;
      // Both counts end at byte 29 at the latest, inside even the shortest frame of 72 bytes, so
      // they are known although the table after them may be cut.
      EXPECT_TRUE(f.hasHeaderFrames) << where;
      EXPECT_TRUE(f.hasHeaderBytes) << where;
      // The tag needs just its first 24 bytes, up to the end of the padding field, to be accepted.
      // With flags 0x7 it starts at 129 and needs 153 bytes: frames of 72 and 144 bytes are too
      // short, and 216 is the first that holds it. With flags 0x3, 53 bytes are enough and each
      // frame length has the tag.
      EXPECT_EQ(f.hasLameTag, lameAt + 24 <= length) << where;
      EXPECT_EQ(f.encoderPadding, f.hasLameTag ? 1000 : 0) << where;
    }
  }
}

TEST(DecodeStreamFigures, VbriFrame) {
  // No table of contents is written here; the counts alone settle the figures when the bytes are
  // there to match them. The byte count of 301 frames includes the VBRI frame, the 300 frames do
  // not.
  const Bytes image = Concat({VbriFrame(kMpeg1Mono, 301 * 417, 300), Frames(kMpeg1Mono, 300)});
  const StreamFigures f = Read(image);
  ASSERT_TRUE(f.hasFirstFrame);
  EXPECT_EQ(f.vbrHeader, VbrHeaderKind::kVbri);
  EXPECT_TRUE(f.hasHeaderFrames);
  EXPECT_EQ(f.headerFrames, 300u);
  EXPECT_TRUE(f.hasHeaderBytes);
  EXPECT_EQ(f.headerBytes, 301u * 417);
  EXPECT_FALSE(f.hasLameTag);
  // VBRI carries no LAME method, so the kind of header decides the mode by itself, although the
  // frames here share one bit rate.
  EXPECT_EQ(f.bitrateMode, BitrateMode::kVbr);
  EXPECT_TRUE(f.durationExact);
  // The VBRI frame has a delay of 576 written in it, yet nothing is taken off: just a LAME tag's
  // delay and padding shorten the samples.
  EXPECT_EQ(f.streamSamples, 300u * 1152u);
}

// The encoders whose tag has the LAME layout, the VBR method as the mode,
// and the headers' own word where the method says nothing.
TEST(DecodeStreamFigures, LameTagEncoderAndMethod) {
  struct Case {
    const char* name;
    std::string_view xing;
    Bytes lame;
    bool hasLameTag;
    const char* encoder;
    BitrateMode mode;
  };
  // Methods 1 and 8 mean CBR, 2 and 9 ABR, and 3, 4 and 6 VBR. Methods 0 and 7 say nothing, so the
  // mode falls back on the header: Xing means VBR, Info means CBR. The GOGO case shows that an
  // unknown encoder's bytes are not trusted: its method byte says CBR, but the mode stays the VBR
  // of its Xing header. In the control-byte case the hex escape ends at the z, which is no hex
  // digit.
  const Case cases[] = {
      {"CBR", "Info", LameTag("LAME3.100", 0x01, 576, 0), true, "LAME3.100", BitrateMode::kCbr},
      {"ABR", "Xing", LameTag("LAME3.100", 0x02, 576, 0), true, "LAME3.100", BitrateMode::kAbr},
      {"VBR method 3", "Xing", LameTag("LAME3.100", 0x03, 0, 0), true, "LAME3.100",
       BitrateMode::kVbr},
      {"VBR method 4, revision 1", "Xing", LameTag("LAME3.100", 0x14, 0, 0), true, "LAME3.100",
       BitrateMode::kVbr},
      {"VBR method 6", "Xing", LameTag("LAME3.99r", 0x06, 0, 0), true, "LAME3.99r",
       BitrateMode::kVbr},
      {"two-pass CBR, the text's padding left off", "Xing", LameTag("LAME3.97 ", 0x08, 0, 0), true,
       "LAME3.97", BitrateMode::kCbr},
      {"two-pass ABR", "Info", LameTag("LAME3.98r", 0x09, 0, 0), true, "LAME3.98r",
       BitrateMode::kAbr},
      {"ffmpeg's Xing", "Xing", LameTag("Lavc59.37", 0x00, 576, 756), true, "Lavc59.37",
       BitrateMode::kVbr},
      {"ffmpeg's Info", "Info", LameTag("Lavf60.16", 0x00, 576, 756), true, "Lavf60.16",
       BitrateMode::kCbr},
      {"a LAME 3.99 alpha", "Info", LameTag("L3.99r", 0x01, 0, 0), true, "L3.99r",
       BitrateMode::kCbr},
      {"reserved method", "Info", LameTag("LAME3.100", 0x07, 0, 0), true, "LAME3.100",
       BitrateMode::kCbr},
      {"text cut at a control byte", "Xing", LameTag("LAME3.9\x01z", 0x02, 0, 0), true, "LAME3.9",
       BitrateMode::kAbr},
      {"another encoder", "Xing", LameTag("GOGO1.0", 0x01, 0, 0), false, "", BitrateMode::kVbr},
      {"no tag after Info", "Info", Bytes(36, 0), false, "", BitrateMode::kCbr},
  };
  for (const Case& c : cases) {
    // The counts of 10 frames and 4000 bytes don't match the two frames present. That doesn't
    // matter here, since this test looks at the tag and the mode alone.
    const Bytes image = Concat(
        {XingFrame(kMpeg1Stereo, 36, c.xing, 0xF, 10, 4000, c.lame), Frames(kMpeg1Stereo, 1)});
    const StreamFigures f = Read(image);
    ASSERT_TRUE(f.hasFirstFrame) << c.name;
    EXPECT_EQ(f.hasLameTag, c.hasLameTag) << c.name;
    EXPECT_STREQ(f.encoder, c.encoder) << c.name;
    EXPECT_EQ(f.bitrateMode, c.mode) << c.name;
  }
  // Without any header nothing says.
  EXPECT_EQ(Read(Frames(kMpeg1Stereo, 3)).bitrateMode, BitrateMode::kUnknown);
}

TEST(DecodeStreamFigures, DelayAndPaddingAreTwelveBitsEach) {
  struct Case {
    std::uint16_t delay, padding;
  };
  // Values of 0 beside 4095 show a leak between the halves of the shared byte: 4095 and 0 are
  // packed as FF F0 00, 0 and 4095 as 00 0F FF. The last pair becomes 80 11 08 and catches swapped
  // halves or bytes.
  for (const Case c : {Case{576, 756}, Case{0, 0}, Case{4095, 4095}, Case{4095, 0}, Case{0, 4095},
                       Case{0x801, 0x108}}) {
    const Bytes image = Concat({XingFrame(kMpeg1Stereo, 36, "Info", 0xF, 10, 4000,
                                          LameTag("LAME3.100", 1, c.delay, c.padding)),
                                Frames(kMpeg1Stereo, 1)});
    const StreamFigures f = Read(image);
    EXPECT_EQ(f.encoderDelay, c.delay);
    EXPECT_EQ(f.encoderPadding, c.padding);
  }
}

TEST(DecodeStreamFigures, DerivedFigures) {
  const Bytes lame = LameTag("LAME3.100", 0x01, 576, 756);
  const Bytes vbr = LameTag("LAME3.100", 0x04, 576, 756);
  const Bytes v1 = fixture::Id3v1Tag({"T", "A", "B", "2000", "", 0});
  const Bytes id3 = fixture::Id3v2Tag(Bytes(90, 0));
  constexpr Header k160{0xFF, 0xFB, 0xA0, 0x64};  // 160 kbps: 522 bytes
  // 100 frames of 417 bytes play 100 * 1152 samples at 44.1 kHz.
  const double hundred = 115200.0 / 44100;
  // The rate is taken over the audio frames' bytes without the Info frame, and over their full
  // time before delay and padding come off. It comes to about 127.7 kbps rather than 128, because
  // unpadded frames of 417 bytes fall short of the exact 417.96.
  const double kbps100 = 41700 * 8 / hundred / 1000;
  // The header claims 100 frames and 101 * 417 = 42117 bytes, itself included. The exact cases
  // supply these bytes in full and the truncated ones reuse the same header with 50 frames after
  // it.
  const Bytes info = XingFrame(kMpeg1Stereo, 36, "Info", 0xF, 100, 101 * 417, lame);
  // Samples and seconds are separate because one doesn't always follow from the other. Without a
  // frame count the time is bytes over bit rate: 20 frames give 8340 * 8 / 128000 = 0.52125 s,
  // while their 23040 samples would last 0.52245 s.
  struct Case {
    const char* name;
    Bytes image;
    std::uint64_t frames, samples;
    double seconds, kbps;
    bool exact;
    std::uint32_t problems = 0;
    std::uint32_t parts = 1;
  };
  // Delay and padding of 576 + 756 = 1332 samples come off each part that has a LAME tag: 115200 -
  // 1332 = 113868. If they exceed the samples, the result is 0 and must not wrap. A duration is
  // exact when both counts agree with the bytes present, whether the header counted from itself or
  // from the start of the file. Joined parts stay exact if each has its own matching header; one
  // part without a header makes the whole an estimate.
  const Case cases[] = {
      {"Info frame count less delay and padding",
       Concat({id3, info, Frames(kMpeg1Stereo, 100), v1}), 100, 115200 - 1332, 113868.0 / 44100,
       kbps100, true},
      {"counted from the start of the file, its tag included",
       Concat({id3, XingFrame(kMpeg1Stereo, 36, "Info", 0xF, 100, 100 + 101 * 417, lame),
               Frames(kMpeg1Stereo, 100)}),
       100, 115200 - 1332, 113868.0 / 44100, kbps100, true},
      {"a frame count alone is not borne out",
       Concat({XingFrame(kMpeg1Stereo, 36, "Xing", 0x1, 100, 0), Frames(kMpeg1Stereo, 100)}), 100,
       115200, hundred, kbps100, false},
      {"MPEG-2: 576 samples a frame",
       Concat(
           {XingFrame(kMpeg2Stereo, 21, "Xing", 0x3, 500, 501 * 208), Frames(kMpeg2Stereo, 500)}),
       500, 288000, 288000.0 / 22050, 104000 * 8 / (288000.0 / 22050) / 1000, true},
      {"more delay and padding than samples",
       Concat(
           {XingFrame(kMpeg1Stereo, 36, "Info", 0xF, 1, 834, LameTag("LAME3.100", 1, 1000, 1000)),
            Frames(kMpeg1Stereo, 1)}),
       1, 0, 0.0, 417 * 8 / (1152.0 / 44100) / 1000, true},
      {"a count of no frames counts nothing",
       Concat({XingFrame(kMpeg1Stereo, 36, "Info", 0xF, 0, 0), Frames(kMpeg1Stereo, 20)}), 20,
       20 * 1152, 20 * 417 * 8 / 128000.0, 128.0, false},
      // 20 frames of 417 bytes at the 417.96 a 128 kbps stream averages.
      {"no header: the bytes at the first frame's bit rate", Frames(kMpeg1Stereo, 20), 20,
       20 * 1152, 20 * 417 * 8 / 128000.0, 128.0, false},
      {"no header, the tags left out", Concat({id3, Frames(kMpeg1Stereo, 20), v1}), 20, 20 * 1152,
       20 * 417 * 8 / 128000.0, 128.0, false},
      {"no header, bit rates that vary: the mean frame size",
       Concat({Frames(k160, 10), Frames(kMpeg1Stereo, 10)}), 20, 20 * 1152, 20 * 1152 / 44100.0,
       9390 * 8 / (20 * 1152 / 44100.0) / 1000, false},
      {"Info without a frame count: the bytes after it",
       Concat({XingFrame(kMpeg1Stereo, 36, "Info", 0x2, 0, 8757), Frames(kMpeg1Stereo, 20)}), 20,
       20 * 1152, 20 * 417 * 8 / 128000.0, 128.0, false},
      {"Layer II without a header", Frames(kLayer2, 10), 10, 11520, 6260 * 8 / 192000.0, 192.0,
       false},
      {"Layer I without a header", Frames({0xFF, 0xFF, 0x40, 0x00}, 10), 10, 3840,
       1360 * 8 / 128000.0, 128.0, false},
      // Cut short: a constant bit rate's whole frames (20850 bytes hold
      // 49.9 at 417.96 each), less the delay; the padding went with the end.
      {"Info cut short", Concat({info, Frames(kMpeg1Stereo, 50)}), 49, 49 * 1152 - 576,
       (49 * 1152 - 576) / 44100.0, 20850 * 8 / (49 * 1152 / 44100.0) / 1000, false,
       stream_problem::kTruncated},
      // The table of contents rises by 2 a percent: 51 of 101 frames' bytes
      // are 129.3/256 of them, 64.6 % of the duration.
      {"Xing cut short, through its table of contents",
       Concat({XingFrame(kMpeg1Stereo, 36, "Xing", 0xF, 100, 101 * 417, vbr),
               Frames(kMpeg1Stereo, 50)}),
       64, 64 * 1152 - 576, (64 * 1152 - 576) / 44100.0, 20850 * 8 / (64 * 1152 / 44100.0) / 1000,
       false, stream_problem::kTruncated},
      {"Xing cut short, without one: in proportion",
       Concat({XingFrame(kMpeg1Stereo, 36, "Xing", 0x3, 100, 101 * 417, vbr),
               Frames(kMpeg1Stereo, 50)}),
       50, 50 * 1152 - 576, (50 * 1152 - 576) / 44100.0, 20850 * 8 / (50 * 1152 / 44100.0) / 1000,
       false, stream_problem::kTruncated},
      {"VBRI cut short, through its table of contents",
       Concat({VbriFrame(kMpeg1Mono, 101 * 417, 100, 10), Frames(kMpeg1Mono, 50)}), 50, 50 * 1152,
       50 * 1152 / 44100.0, 20850 * 8 / (50 * 1152 / 44100.0) / 1000, false,
       stream_problem::kTruncated},
      // Joined: each part by its own header.
      {"two parts", Concat({info, Frames(kMpeg1Stereo, 100), info, Frames(kMpeg1Stereo, 100)}), 200,
       2 * (115200 - 1332), 2 * 113868.0 / 44100, kbps100, true, stream_problem::kConcatenated, 2},
      {"two parts, tags between",
       Concat({info, Frames(kMpeg1Stereo, 100), v1, Bytes(50, 0), id3, info,
               Frames(kMpeg1Stereo, 100), v1}),
       200, 2 * (115200 - 1332), 2 * 113868.0 / 44100, kbps100, true, stream_problem::kConcatenated,
       2},
      {"a part no header counts, after one",
       Concat({info, Frames(kMpeg1Stereo, 100), Frames(kMpeg1Stereo, 20)}), 120,
       115200 - 1332 + 20 * 1152, 113868.0 / 44100 + 20 * 417 * 8 / 128000.0,
       (41700 + 8340) * 8 / (hundred + 20 * 417 * 8 / 128000.0) / 1000, false,
       stream_problem::kConcatenated, 2},
      {"other bytes after the counted ones",
       Concat({info, Frames(kMpeg1Stereo, 100), Bytes(2000, 0x55)}), 100, 115200 - 1332,
       113868.0 / 44100, kbps100, true, stream_problem::kTrailingData},
      {"zeros after the counted ones", Concat({info, Frames(kMpeg1Stereo, 100), Bytes(2000, 0)}),
       100, 115200 - 1332, 113868.0 / 44100, kbps100, true},
      {"other bytes, then another part",
       Concat(
           {info, Frames(kMpeg1Stereo, 100), Bytes(2000, 0x55), info, Frames(kMpeg1Stereo, 100)}),
       200, 2 * (115200 - 1332), 2 * 113868.0 / 44100, kbps100, true,
       stream_problem::kConcatenated | stream_problem::kTrailingData, 2},
  };
  for (const Case& c : cases) {
    const StreamFigures f = Read(c.image);
    ASSERT_TRUE(f.hasFirstFrame) << c.name;
    EXPECT_EQ(f.streamFrames, c.frames) << c.name;
    EXPECT_EQ(f.streamSamples, c.samples) << c.name;
    EXPECT_DOUBLE_EQ(f.streamDurationSeconds, c.seconds) << c.name;
    // Independent of the trimming: in the case with more delay and padding than samples the
    // duration is 0, and the rate must still be finite.
    EXPECT_DOUBLE_EQ(f.streamBitrate, c.kbps) << c.name;
    EXPECT_EQ(f.durationExact, c.exact) << c.name;
    // The whole bit set is compared, so an extra problem fails the case just as a missing one
    // does. Zeros after the counted bytes are expected to raise none, other bytes do.
    EXPECT_EQ(f.problems, c.problems) << c.name;
    EXPECT_EQ(f.parts, c.parts) << c.name;
  }
}

// Tags at the end, each by its own footer, before an ID3v1 tag or not.
TEST(StreamEnd, BeforeTheTagsAtTheEnd) {
  const Bytes audio = Frames(kMpeg1Stereo, 4);
  const Bytes v1 = fixture::Id3v1Tag({"T", "A", "B", "2000", "", 0});
  // Builds an APEv2 tag with one item, with or without the optional header. Header and footer
  // share one 32-byte layout, which is why one inner function makes both.
  const auto ape = [](bool header) {
    const Bytes item = Concat(
        {Bytes{5, 0, 0, 0, 0, 0, 0, 0}, fixture::Text("Title"), Bytes{0}, fixture::Text("Hello")});
    const auto part = [&](bool isHeader) {
      Bytes p = fixture::Text("APETAGEX");
      // The size covers the items and the footer but not the header: 19 + 32 = 51. A reader that
      // finds the footer must therefore take off another 32 bytes when the flags say there is a
      // header.
      const std::uint32_t size = static_cast<std::uint32_t>(item.size() + 32);
      // Bit 31 says that the tag has a header, bit 29 that this block is the header. The footer is
      // thus the block with bit 29 clear.
      const std::uint32_t flags = (header ? 0x80000000u : 0) | (isHeader ? 0x20000000u : 0);
      for (std::uint32_t v : {2000u, size, 1u, flags}) {
        // APE numbers are little-endian, unlike those of the Xing, VBRI and ID3v2 layouts in the
        // other tests.
        for (int k = 0; k < 4; ++k) p.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
      }
      p.resize(32, 0);
      return p;
    };
    return Concat({header ? part(true) : Bytes{}, item, part(false)});
  };
  // The six digits before the end mark give the length from LYRICSBEGIN up to themselves: 11 bytes
  // for that word and 10 for the IND field, 21 in all. The digits and the mark add 15 more bytes
  // to remove.
  const Bytes lyrics = Concat({fixture::Text("LYRICSBEGININD0000210"), fixture::Text("000021"),
                               fixture::Text("LYRICS200")});
  Bytes appended = fixture::Id3v2Tag(40, Bytes(40, 0), 4);
  appended[5] = 0x10;
  // The footer repeats the header's version, flags and size with the mark reversed. Read from the
  // end, it's the footer's 40 that leads back over 10 + 40 + 10 bytes.
  appended = Concat({appended, fixture::Text("3DI"), Bytes{4, 0, 0x10, 0, 0, 0, 40}});
  Bytes falseApe = ape(false);
  // Byte 15 of the footer is the most significant byte of the little-endian size. The size becomes
  // about 2 GB, and such a tag has to be ignored and its bytes kept as audio, not subtracted.
  falseApe[falseApe.size() - 32 + 15] = 0x7F;  // a size past the file's start
  struct Case {
    const char* name;
    Bytes tail;
    std::size_t kept;  // bytes of the tail counted as audio
  };
  // Tags can be stacked, so the end has to be moved back repeatedly: first over ID3v1, then over
  // APEv2, then over Lyrics3v2. Stopping after one tag would leave the others counted as audio.
  const Case cases[] = {
      {"APEv2 with its header", ape(true), 0},
      {"APEv2, its footer alone", ape(false), 0},
      {"APEv2, then ID3v1", Concat({ape(true), v1}), 0},
      {"Lyrics3v2, then ID3v1", Concat({lyrics, v1}), 0},
      {"an appended ID3v2.4 tag", appended, 0},
      {"Lyrics3v2, then APEv2, then ID3v1", Concat({lyrics, ape(false), v1}), 0},
      {"an APEv2 footer whose size runs past the start", falseApe, falseApe.size()},
      {"no tag", Bytes(40, 0x55), 40},
  };
  for (const Case& c : cases) {
    const Bytes image = Concat({audio, c.tail});
    EXPECT_EQ(StreamEnd(MemorySource(image.data(), image.size())), audio.size() + c.kept) << c.name;
    const StreamFigures f = Read(image);
    // The end stored in the record must be the one StreamEnd gives on its own, since the byte
    // counts behind duration and bit rate depend on it.
    EXPECT_EQ(f.audioEnd, audio.size() + c.kept) << c.name;
  }
}

// Random bytes never pass as a stream: 200 buffers of 100 KB.
TEST(DecodeStreamFigures, RandomBytesHoldNoStream) {
  // The generator's sequence for a given seed is fixed by the C++ standard, so each run sees the
  // same 20 million bytes and a failure can be repeated. The low eight bits of each number are
  // used.
  std::mt19937 random(36);
  Bytes image(100000);
  for (int k = 0; k < 200; ++k) {
    for (std::uint8_t& b : image) b = static_cast<std::uint8_t>(random());
    const StreamFigures f = Read(image);
    EXPECT_FALSE(f.hasFirstFrame) << k;
    EXPECT_EQ(f.problems, stream_problem::kNoStream) << k;
  }
}

// A file cut at every length: nothing is read past its end, and a first
// frame is found only once two whole frames run to the end, with every
// figure of the whole file while the cut is within a frame of its end;
// before that, every figure is unknown.
TEST(DecodeStreamFigures, TruncatedAtEveryLength) {
  const Bytes id3 = fixture::Id3v2Tag(Bytes(20, 0));
  const Bytes image =
      Concat({id3, XingFrame(kMpeg1Crc, 36, "Xing", 0xF, 3, 1668, LameTag("LAME3.100", 4, 576, 0)),
              Frames(kMpeg1Crc, 3)});
  const StreamFigures whole = Read(image);
  ASSERT_TRUE(whole.hasFirstFrame);
  ASSERT_TRUE(whole.hasLameTag);
  ASSERT_TRUE(whole.durationExact);
  // The tag is 30 bytes, so 30 + 834 = 864 bytes are the least that hold two whole frames. The
  // Xing frame counts as the first of the two.
  const std::size_t needed = id3.size() + 2 * 417;
  // Both ends are included: length 0 is an empty source, for which one byte is allocated but none
  // offered, and the last length is the whole image.
  for (std::size_t length = 0; length <= image.size(); ++length) {
    // A buffer of exactly `length` bytes, so that the address sanitizer sees any over-read.
    const std::unique_ptr<std::uint8_t[]> cut(new std::uint8_t[length == 0 ? 1 : length]);
    std::copy(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length), cut.get());
    StreamFigures f{};
    const bool found = ReadStreamFigures(MemorySource(cut.get(), length), f);
    // An assertion rather than an expectation, so the first wrong length ends the test instead of
    // repeating the failure for hundreds of lengths.
    ASSERT_EQ(found, length >= needed) << length;
    if (!found) {
      EXPECT_EQ(f.problems, stream_problem::kNoStream) << length;
      continue;
    }
    EXPECT_EQ(f.vbrHeader, whole.vbrHeader) << length;
    EXPECT_EQ(f.headerFrames, whole.headerFrames) << length;
    EXPECT_EQ(f.encoderDelay, whole.encoderDelay) << length;
    EXPECT_EQ(f.streamDurationSeconds, whole.streamDurationSeconds) << length;
    EXPECT_EQ(f.problems, 0u) << length;
  }
}

using fixture::CountedRead;
using fixture::CountingSource;

// The analysis with and without the figures: the same record and result,
// the same figures as decoded on their own, and one read more only where
// the stream starts outside the first read window.
TEST(AnalyzeMp3Source, StreamFiguresChangeNothingElse) {
  // The byte count here is 150 * 417 = 62550, which leaves out the Info frame itself. The samples
  // expected below still follow from its frame count.
  const Bytes stream = Concat(
      {XingFrame(kMpeg1Stereo, 36, "Info", 0xF, 150, 62550, LameTag("LAME3.100", 1, 576, 756)),
       Frames(kMpeg1Stereo, 150)});
  const Bytes v1 = fixture::Id3v1Tag({"Title", "Artist", "Album", "2001", "", 3});
  struct Case {
    std::size_t tagSize;
    bool withId3v1;
    int extraReads;
  };
  // The start of the stream moves with the tag size. Up to a tag of 40000 bytes the figures come
  // from bytes already read; from 48000 on, one more read fetches them. An ID3v1 tag at the end
  // never adds a read in these cases.
  const Case cases[] = {{0, false, 0},      {0, true, 0},      {1000, true, 0},
                        {40000, false, 0},  {48000, false, 1}, {100000, true, 1},
                        {262144, false, 1}, {300000, true, 1}};
  for (const Case& c : cases) {
    const Bytes image = Concat({c.tagSize > 0 ? fixture::Id3v2Tag(Bytes(c.tagSize, 0)) : Bytes{},
                                stream, c.withId3v1 ? v1 : Bytes{}});
    const std::string where = std::to_string(c.tagSize) + (c.withId3v1 ? " with ID3v1" : "");
    // Each analysis gets its own counter over the same bytes, so the difference between the two is
    // just what the figures cost.
    CountingSource plainCount{MemorySource(image.data(), image.size()), 0};
    CountingSource figuresCount{MemorySource(image.data(), image.size()), 0};
    const ByteSource plainSource{CountedRead, &plainCount, image.size()};
    const ByteSource figuresSource{CountedRead, &figuresCount, image.size()};
    Mp3Analysis plain;
    Mp3Analysis withFigures;
    // The records are compared byte by byte, padding included. Clearing them whole first gives the
    // padding the same content; initialising the members alone would not promise that.
    std::memset(&plain, 0, sizeof plain);
    std::memset(&withFigures, 0, sizeof withFigures);
    StreamFigures figures{};
    const bool plainOk = AnalyzeMp3Source(plainSource, plain);
    EXPECT_EQ(AnalyzeMp3Source(figuresSource, withFigures, &figures), plainOk) << where;
    EXPECT_EQ(std::memcmp(&plain, &withFigures, sizeof plain), 0) << where;
    // An exact comparison: a read saved is reported as well as one too many, so a change of the
    // window size may require new values in the table.
    EXPECT_EQ(figuresCount.reads - plainCount.reads, c.extraReads) << where;
    EXPECT_EQ(Fields(figures), Fields(Read(image))) << where;
    EXPECT_TRUE(figures.hasFirstFrame) << where;
    EXPECT_EQ(figures.streamSamples, 150u * 1152 - 1332) << where;
  }
}

// The figures are the same whether the source holds many of the bytes or
// few: a stream that starts where the read window ends, after junk, at bit
// rates that vary (its frames walked), or cut short with an Xing table.
TEST(AnalyzeMp3Source, StreamFiguresDoNotDependOnTheBytesHeld) {
  constexpr Header k160{0xFF, 0xFB, 0xA0, 0x64};
  Bytes varying;
  // Every third frame is 522 bytes instead of 417, starting with the first. The first frame's bit
  // rate is thus not the average, and a figure based on it alone would differ from one based on
  // the frames walked.
  for (int k = 0; k < 40; ++k)
    varying = Concat({varying, Frames(k % 3 == 0 ? k160 : kMpeg1Stereo, 1)});
  Bytes junk(3000, 0x55);
  // The header promises 100 frames and 50 follow, so the duration has to be worked out through the
  // table of contents instead of taken from the count.
  const Bytes cut = Concat({XingFrame(kMpeg1Stereo, 36, "Xing", 0xF, 100, 101 * 417,
                                      LameTag("LAME3.100", 0x04, 576, 756)),
                            Frames(kMpeg1Stereo, 50)});
  // The cast gives both list elements the type const Bytes*. Without it, one would be a pointer to
  // non-const, and the list's type could not be deduced.
  for (const Bytes* stream : {static_cast<const Bytes*>(&varying), &cut}) {
    // The sizes move the start of the stream from well inside the read window to past it. The 3000
    // bytes of junk shift it again, so that the search for the first frame may begin in held bytes
    // and end beyond them.
    for (const std::size_t tagSize : {0u, 30000u, 33000u, 36000u, 40000u, 44000u, 47000u, 60000u}) {
      for (const bool withJunk : {false, true}) {
        const Bytes image = Concat({tagSize > 0 ? fixture::Id3v2Tag(Bytes(tagSize, 0)) : Bytes{},
                                    withJunk ? junk : Bytes{}, *stream});
        Mp3Analysis a;
        std::memset(&a, 0, sizeof a);
        StreamFigures hooked{};
        AnalyzeMp3Source(MemorySource(image.data(), image.size()), a, &hooked);
        const std::string where = std::to_string(tagSize) + (withJunk ? " with junk" : "");
        // The reference reads the image on its own, without the analysis and its window, so a
        // difference points to the handling of the held bytes.
        EXPECT_EQ(Fields(hooked), Fields(Read(image))) << where;
        EXPECT_TRUE(hooked.hasFirstFrame) << where;
      }
    }
  }
}

TEST(AnalyzeMp3File, StreamFiguresFromTheFile) {
  fixture::TempDir dir;
  const Bytes image =
      Concat({fixture::Id3v2Tag(Bytes(300000, 0)),
              XingFrame(kMpeg1Stereo, 36, "Xing", 0x3, 30, 12510), Frames(kMpeg1Stereo, 30)});
  fixture::WriteBytes(dir.File("a.mp3"), image);
  Mp3Analysis a{};
  StreamFigures f{};
  // Set beforehand to show that old content is cleared. The image has a Xing frame without a LAME
  // tag, so nothing in it would set or overwrite this flag otherwise.
  f.hasLameTag = true;  // reset by the call
  EXPECT_TRUE(AnalyzeMp3File(dir.File("a.mp3").c_str(), "a.mp3", a, &f));
  EXPECT_EQ(Fields(f), Fields(Read(image)));
  EXPECT_EQ(f.firstFrameOffset, 300010u);
  EXPECT_EQ(f.headerFrames, 30u);
  EXPECT_FALSE(f.hasLameTag);
  StreamFigures missing{};
  // The record is reset even when the file can't be opened. Otherwise a caller reusing one record
  // would show the previous file's figures for the missing one.
  missing.hasFirstFrame = true;
  Mp3Analysis b{};
  EXPECT_FALSE(AnalyzeMp3File(dir.File("missing.mp3").c_str(), "", b, &missing));
  EXPECT_FALSE(missing.hasFirstFrame);
}

// Every frame walked: the counts of the frames themselves, and what only a
// walk sees.
TEST(FullScanStream, CountsEveryFrame) {
  constexpr Header k160{0xFF, 0xFB, 0xA0, 0x64};  // 522 bytes
  const Bytes lame = LameTag("LAME3.100", 0x01, 576, 756);
  const Bytes info = XingFrame(kMpeg1Stereo, 36, "Info", 0xF, 100, 101 * 417, lame);
  const Bytes id3 = fixture::Id3v2Tag(Bytes(90, 0));
  // 200 of 417 bytes: the header is intact and decodes, but the frame it announces runs past the
  // end, so it must not be counted.
  Bytes cutFrame = Frames(kMpeg1Stereo, 1);
  cutFrame.resize(200);
  Bytes varying;
  for (int k = 0; k < 30; ++k)
    varying = Concat({varying, Frames(k % 3 == 0 ? k160 : kMpeg1Stereo, 1)});
  // Here delay and padding are already taken off, 113868 / 44100, unlike the value of the same
  // name in the DerivedFigures test.
  const double hundred = (115200 - 1332) / 44100.0;
  struct Case {
    const char* name;
    Bytes image;
    std::uint64_t frames, samples;
    double seconds;
    BitrateMode mode;
    std::uint32_t problems;
    std::uint32_t parts;
  };
  // A walk can tell what a header can't: the bit-rate mode without any Xing frame, and a change of
  // stream in the middle. Rubbish between frames costs one frame, 99 instead of 100, while zeros
  // there and rubbish after the last frame cost none. With two sample rates the seconds are summed
  // by part, 40 * 1152 / 44100 + 60 * 1152 / 48000, since the joint sample count fits neither
  // rate. With the last frame cut, just the delay of 576 comes off.
  const Case cases[] = {
      {"Info and its frames", Concat({id3, info, Frames(kMpeg1Stereo, 100)}), 100, 115200 - 1332,
       hundred, BitrateMode::kCbr, 0, 1},
      {"no header, bit rates that vary", varying, 30, 30 * 1152, 30 * 1152 / 44100.0,
       BitrateMode::kVbr, 0, 1},
      {"two parts, each by its own header",
       Concat({info, Frames(kMpeg1Stereo, 100), info, Frames(kMpeg1Stereo, 100)}), 200,
       2 * (115200 - 1332), 2 * hundred, BitrateMode::kCbr, stream_problem::kConcatenated, 2},
      {"two streams no header counts, a tag between",
       Concat({Frames(kMpeg1Stereo, 40), id3, Frames(kMpeg1Stereo, 60)}), 100, 115200,
       115200 / 44100.0, BitrateMode::kCbr, stream_problem::kConcatenated, 2},
      {"another sample rate further on",
       Concat({Frames(kMpeg1Stereo, 40), Frames(kMpeg1At48k, 60)}), 100, 115200,
       40 * 1152 / 44100.0 + 60 * 1152 / 48000.0, BitrateMode::kCbr, stream_problem::kConcatenated,
       2},
      // The frame whose next header the rubbish took is not counted.
      {"rubbish between frames",
       Concat({info, Frames(kMpeg1Stereo, 50), Bytes(3000, 0x55), Frames(kMpeg1Stereo, 50)}), 99,
       99 * 1152 - 1332, (99 * 1152 - 1332) / 44100.0, BitrateMode::kCbr, stream_problem::kGaps, 1},
      {"zeros between frames",
       Concat({info, Frames(kMpeg1Stereo, 50), Bytes(3000, 0), Frames(kMpeg1Stereo, 50)}), 100,
       115200 - 1332, hundred, BitrateMode::kCbr, 0, 1},
      // Cut short: the padding went with the end.
      {"the last frame cut", Concat({info, Frames(kMpeg1Stereo, 99), cutFrame}), 99,
       99 * 1152 - 576, (99 * 1152 - 576) / 44100.0, BitrateMode::kCbr, stream_problem::kTruncated,
       1},
      {"rubbish after the last frame", Concat({info, Frames(kMpeg1Stereo, 100), Bytes(300, 0x55)}),
       100, 115200 - 1332, hundred, BitrateMode::kCbr, stream_problem::kTrailingData, 1},
      {"free format", fixture::SilentFrames(20, {0xFF, 0xFB, 0x00, 0x64}, 1306), 20, 20 * 1152,
       20 * 1152 / 44100.0, BitrateMode::kCbr, 0, 1},
  };
  for (const Case& c : cases) {
    const ByteSource source = MemorySource(c.image.data(), c.image.size());
    StreamFigures f{};
    // The order matters: FullScanStream continues from the record that ReadStreamFigures filled,
    // and without a first frame in it there is nothing to walk.
    ASSERT_TRUE(ReadStreamFigures(source, f)) << c.name;
    ASSERT_TRUE(FullScanStream(source, f)) << c.name;
    EXPECT_TRUE(f.fullScan) << c.name;
    // Exact in each case, even for a cut file or one without a header: the figures now describe
    // the frames that are there, not those a header promised.
    EXPECT_TRUE(f.durationExact) << c.name;
    EXPECT_EQ(f.streamFrames, c.frames) << c.name;
    EXPECT_EQ(f.streamSamples, c.samples) << c.name;
    EXPECT_DOUBLE_EQ(f.streamDurationSeconds, c.seconds) << c.name;
    EXPECT_EQ(f.bitrateMode, c.mode) << c.name;
    EXPECT_EQ(f.problems, c.problems) << c.name;
    EXPECT_EQ(f.parts, c.parts) << c.name;
  }
  // No stream, nothing to walk: the figures stay as they were.
  const Bytes noise(5000, 0x55);
  // The record is read first, as a caller would do, so the scan sees a genuine failed result. It
  // must return false and leave fullScan unset.
  StreamFigures none{};
  ReadStreamFigures(MemorySource(noise.data(), noise.size()), none);
  EXPECT_FALSE(FullScanStream(MemorySource(noise.data(), noise.size()), none));
  EXPECT_FALSE(none.fullScan);
}

// The file is read in order, in reads of at most kFullScanRead, each byte of
// the audio about once; nothing past the audio's end.
TEST(FullScanStream, ReadsTheFileInOrder) {
  const Bytes v1 = fixture::Id3v1Tag({"T", "A", "B", "2000", "", 0});
  const Bytes image = Concat({Frames(kMpeg1Stereo, 6000), v1});  // 2.4 MiB of frames
  // The context pointer of the source leads to this local record, which must therefore outlive
  // each use of the source.
  struct Recording {
    ByteSource memory;
    std::vector<std::pair<std::uint64_t, std::size_t>> reads;
  } recording{MemorySource(image.data(), image.size()), {}};
  const ByteSource source{
      [](const ByteSource& self, std::uint64_t offset, void* buffer, std::size_t length) {
        // The context is reached through a const pointer, but the record itself isn't const, so
        // casting that away and appending to its list is well defined.
        auto& r = *static_cast<Recording*>(const_cast<void*>(self.context));
        r.reads.emplace_back(offset, length);
        return ReadAt(r.memory, offset, buffer, length);
      },
      &recording, image.size()};
  StreamFigures f{};
  // Uses a plain memory source, not the recording one, so that just the reads of the full scan end
  // up in the list.
  ASSERT_TRUE(ReadStreamFigures(MemorySource(image.data(), image.size()), f));
  ASSERT_TRUE(FullScanStream(source, f));
  EXPECT_EQ(f.streamFrames, 6000u);
  std::uint64_t read = 0;
  for (std::size_t k = 0; k < recording.reads.size(); ++k) {
    const auto [offset, length] = recording.reads[k];
    EXPECT_LE(length, kFullScanRead) << k;
    // Reads stop before the ID3v1 tag: the last 128 bytes must never be asked for.
    EXPECT_LE(offset + length, image.size() - v1.size()) << k;
    if (k > 0) {
      // Offsets must strictly rise, but a read may overlap the one before it, as it must when a
      // frame header straddles the border between two reads.
      EXPECT_GT(offset, recording.reads[k - 1].first) << k;
    }
    read += length;
  }
  // The frames take 6000 * 417 = 2502000 bytes. The count of three depends on that length and on
  // kFullScanRead, so a change to either may need a new number here.
  EXPECT_EQ(recording.reads.size(), 3u);
  // Leaves room for the overlaps, on average little more than 512 bytes for each of the three
  // reads. Reading whole stretches twice would exceed it.
  EXPECT_LT(read, image.size() + 3 * 512);
}

TEST(StreamFigureNames, KindsAndModes) {
  EXPECT_STREQ(VbrHeaderName(VbrHeaderKind::kXing), "Xing");
  EXPECT_STREQ(VbrHeaderName(VbrHeaderKind::kInfo), "Info");
  EXPECT_STREQ(VbrHeaderName(VbrHeaderKind::kVbri), "VBRI");
  // No header has no name, so callers must check for null before printing. An unknown mode, by
  // contrast, does have a printable word.
  EXPECT_EQ(VbrHeaderName(VbrHeaderKind::kNone), nullptr);
  EXPECT_STREQ(BitrateModeName(BitrateMode::kCbr), "CBR");
  EXPECT_STREQ(BitrateModeName(BitrateMode::kAbr), "ABR");
  EXPECT_STREQ(BitrateModeName(BitrateMode::kVbr), "VBR");
  EXPECT_STREQ(BitrateModeName(BitrateMode::kUnknown), "unknown");
}

}  // namespace
}  // namespace tolvanex
