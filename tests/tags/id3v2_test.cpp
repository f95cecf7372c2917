/*
 * Tests the ID3v2 reader in steps: the size decoding, whole tags against four caller-owned text
 * buffers, the copying of frames alone, and the analysis that uses the result. The expected values
 * show a reader that looks for identifiers anywhere in the tag, even after zeros or inside another
 * frame, and copies text bytes without converting them. A refused tag must leave the buffers
 * untouched, and its bytes are then scanned as audio. A taken one moves the start of the scan past
 * its end.
 */
#include "tags/id3v2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "analysis/stream_analysis.h"
#include "mp3_fixture.h"
#include "tags/tag_bytes.h"

namespace tolvanex {
namespace {

using fixture::Bytes;
using fixture::Concat;
using fixture::Id3v2Tag;
using fixture::Text;
using fixture::TextFrame;

// Each byte gives its low seven bits: 02 01 is 2 * 128 + 1 = 257, and 0x10 in the second byte is
// 16 * 16384 = 262144. The last two cases set the top bits, which must be ignored.
TEST(DecodeSyncsafeInt, SevenBitGroups) {
  struct Case {
    std::uint8_t bytes[4];
    std::uint32_t value;
  };
  for (const Case& c :
       {Case{{0, 0, 0x02, 0x01}, 257}, Case{{0, 0x10, 0, 0}, 262144},
        Case{{0x7F, 0x7F, 0x7F, 0x7F}, 0x0FFFFFFF}, Case{{0xFF, 0xFF, 0xFF, 0xFF}, 0x0FFFFFFF},
        Case{{0x80, 0x80, 0x80, 0x81}, 1}}) {
    EXPECT_EQ(DecodeSyncsafeInt(c.bytes), c.value);
  }
}

// The buffers the reader writes to; the tests hand it a pointer to each one.
struct Fields {
  char title[kTagTextSize];
  char artist[kTagTextSize];
  char album[kTagTextSize];
  char year[kYearSize];
};

struct TagCase {
  const char* name;
  Bytes image;
  bool taken;
  std::string title, artist, album, year;
  long end = -1;  // where the audio data starts after a taken tag, when checked
};

// Starts a refused case with a title already present, so that a reader which clears or writes
// before it has accepted the tag is noticed.
Fields Prefilled() {
  // Marks bytes the stage must leave alone.
  Fields f;
  std::memset(&f, 0, sizeof f);
  std::strcpy(f.title, "old title");
  return f;
}

std::vector<TagCase> TagCases() {
  const Bytes full = Concat({TextFrame("TIT2", "Title"), TextFrame("TPE1", "Artist"),
                             TextFrame("TALB", "Album"), TextFrame("TYER", "2024"), Bytes(100, 0)});
  // The frame comes first and zeros fill the rest, so this body and the next differ in size by a
  // single byte around the limit, and the title shows which was read.
  Bytes atLimit = TextFrame("TIT2", "Limit");
  atLimit.resize(kMaxId3v2TagSize, 0);
  Bytes overLimit = TextFrame("TIT2", "Over");
  overLimit.resize(kMaxId3v2TagSize + 1, 0);
  const std::string title126(126, 'a');
  // The frame claims 100 bytes but only 4 follow, the encoding byte and "Cut". The 20 zeros ahead
  // of it must not stop the search.
  Bytes tail = Concat({Bytes(20, 0), TextFrame("TALB", 100, Concat({Bytes{0}, Text("Cut")}))});
  // Frame sizes count the encoding byte: "1999" makes a TYER of size 5, which is taken, and
  // "20001" one of size 6, which is passed over. The COMM body is 3 + 4 + 7 + 3 = 17 bytes and
  // hides a full TALB frame. In the UTF-16 case the bytes FF FE 54 are copied raw and the zero
  // after 'T' ends the string.
  return {
      {"four frames and padding", Id3v2Tag(full), true, "Title", "Artist", "Album", "2024",
       10 + static_cast<long>(full.size())},
      {"version 2.4 reads the same", Id3v2Tag(static_cast<std::uint32_t>(full.size()), full, 4),
       true, "Title", "Artist", "Album", "2024"},
      {"no ID3", Concat({Text("ID4"), Bytes(7, 0), full}), false, "old title", "", "", ""},
      {"short header", Bytes{'I', 'D', '3', 3, 0}, false, "old title", "", "", ""},
      {"size 262144 taken", Id3v2Tag(atLimit), true, "Limit", "", "", "", 10 + 262144},
      {"size 262145 refused", Id3v2Tag(overLimit), false, "old title", "", "", ""},
      {"largest syncsafe size refused", Id3v2Tag(0x0FFFFFFF, full), false, "old title", "", "", ""},
      {"size 0 taken", Id3v2Tag(0, full), true, "", "", "", "", 10},
      {"size 10: no search", Id3v2Tag(10, full), true, "", "", "", "", 20},
      {"size 1: no search", Id3v2Tag(1, full), true, "", "", "", "", 11},
      {"body shorter than its size", Id3v2Tag(1000, full), false, "old title", "", "", ""},
      {"frame size FF FF FF FF",
       Id3v2Tag(
           Concat({TextFrame("TIT2", 0xFFFFFFFF, Bytes{0, 'N', 'o', 'p', 'e'}), Bytes(20, 0)})),
       true, "", "", "", ""},
      {"frame size 0", Id3v2Tag(Concat({TextFrame("TIT2", 0, Bytes(20, 'z'))})), true, "", "", "",
       ""},
      {"size 11: ten letters", Id3v2Tag(Concat({TextFrame("TIT2", "ABCDEFGHIJ"), Bytes(10, 0)})),
       true, "ABCDEFGHIJ", "", "", ""},
      {"TYER size 5 and 6",
       Id3v2Tag(Concat({TextFrame("TYER", "1999"), TextFrame("TYER", "20001"), Bytes(10, 0)})),
       true, "", "", "", "1999"},
      {"text length 126 taken", Id3v2Tag(Concat({TextFrame("TPE1", title126), Bytes(10, 0)})), true,
       "", title126, "", ""},
      {"text length 127 passed over",
       Id3v2Tag(Concat({TextFrame("TPE1", title126 + "b"), Bytes(10, 0)})), true, "", "", "", ""},
      // A later, shorter text with no zero byte overwrites only its own length.
      {"later duplicate",
       Id3v2Tag(Concat({TextFrame("TIT2", "LongTitle"), TextFrame("TIT2", "Ab"), Bytes(10, 0)})),
       true, "AbngTitle", "", "", ""},
      {"later duplicate with its zero",
       Id3v2Tag(Concat({TextFrame("TIT2", "LongTitle"), TextFrame("TIT2", 4, Bytes{0, 'A', 'b', 0}),
                        Bytes(10, 0)})),
       true, "Ab", "", "", ""},
      {"identifier inside another frame",
       Id3v2Tag(Concat(
           {TextFrame("COMM", 17,
                      Concat({Text("eng"), Text("TALB"), Bytes{0, 0, 0, 4, 0, 0, 0}, Text("abc")})),
            Bytes(10, 0)})),
       true, "", "", "abc", ""},
      {"UTF-16 text stops at its first zero byte",
       Id3v2Tag(Concat(
           {TextFrame("TIT2", 9, Bytes{1, 0xFF, 0xFE, 'T', 0, 'i', 0, 't', 0}), Bytes(10, 0)})),
       true, "\xFF\xFET", "", "", ""},
      {"text running past the tag is cut there", Id3v2Tag(tail), true, "", "", "Cut", ""},
  };
}

TEST(ReadId3v2Tag, TagFixtures) {
  for (const TagCase& c : TagCases()) {
    const ByteSource file = MemorySource(c.image.data(), c.image.size());
    // A refused tag must leave even a filled field alone.
    Fields f = c.taken ? Fields{} : Prefilled();
    Id3v2Header header{};
    EXPECT_EQ(ReadId3v2Tag(file, header, {f.title, f.artist, f.album, f.year}), c.taken) << c.name;
    EXPECT_EQ(f.title, c.title) << c.name;
    EXPECT_EQ(f.artist, c.artist) << c.name;
    EXPECT_EQ(f.album, c.album) << c.name;
    EXPECT_EQ(f.year, c.year) << c.name;
    // Refused tags have no end, and a negative value marks taken cases that leave it unchecked.
    if (c.taken && c.end >= 0) {
      EXPECT_EQ(kId3v2HeaderSize + header.tagSize, static_cast<std::uint64_t>(c.end)) << c.name;
    }
  }
}

// Uses a flag byte and a revision with their top bits set, to show that the flags stay unsigned
// (0xC0) while the revision turns negative (0x80 is -128).
TEST(ReadId3v2Tag, HeaderFields) {
  Bytes tag = Id3v2Tag(300, Bytes(300, 0), 4);
  tag[4] = 0x80;  // revision, signed
  tag[5] = 0xC0;
  const ByteSource file = MemorySource(tag.data(), tag.size());
  Fields f = Prefilled();
  Id3v2Header header{};
  ASSERT_TRUE(ReadId3v2Tag(file, header, {f.title, f.artist, f.album, f.year}));
  EXPECT_EQ(header.majorVersion, 4);
  EXPECT_EQ(header.revision, -128);
  EXPECT_EQ(header.flags, 0xC0);
  EXPECT_EQ(header.tagSize, 300u);
}

TEST(CopyId3v2TextFrames, LeavesBytesPastTheTextLengthAlone) {
  Fields f;
  // With no zero byte anywhere, whatever the copy leaves alone stays visible as 'x'.
  std::memset(&f, 'x', sizeof f);
  const Bytes body = Concat({TextFrame("TYER", 3, Bytes{0, '1', '9'}), Bytes(10, 0)});
  CopyId3v2TextFrames(body.data(), static_cast<std::uint32_t>(body.size()),
                      {f.title, f.artist, f.album, f.year});
  // Size 3 is the encoding byte and two letters. No terminator is added, hence the explicit length
  // of 5 instead of reading a C string.
  EXPECT_EQ(std::string(f.year, 5), std::string("19xxx"));
}

// Through the analysis: where the scan starts and what the duration leaves out.
TEST(AnalyzeMp3Source, TakenTagMovesTheScanAndLeavesItsBytesOut) {
  // A 320 kbps header-like pattern inside the tag counts only when the tag is not taken.
  Bytes body =
      Concat({TextFrame("TIT2", "Song"), Bytes{0xFF, 0xFB, 0xE0, 0x64}, Bytes(990 - 19, 0)});
  // The title frame takes 10 + 1 + 4 = 15 bytes and the pattern 4, which is the 19 taken off the
  // padding. With its 10-byte header the tag is 1000 bytes.
  ASSERT_EQ(body.size(), 990u);
  const Bytes audio = fixture::SilentFrames(200);
  struct Case {
    const char* name;
    Bytes image;
    std::uint8_t hasId3v2;
    std::int32_t maxBitrate;
    std::uint64_t frames;
  };
  // At 128 kbps and 44100 Hz a frame averages 144 * 128000 / 44100 = 417.96 bytes, so 83400 bytes
  // hold 199.5 frames and 199 is expected, not the 200 written. The truncated image is only 1000
  // bytes, too few for one block.
  const Case cases[] = {
      // 83400 audio bytes either way: the tag's 1000 bytes are left out.
      {"taken", Concat({Id3v2Tag(body), audio}), 1, 128, 199},
      {"truncated, so scanned from 0", Concat({Id3v2Tag(5000, body)}), 0, 0, 0},
  };
  for (const Case& c : cases) {
    const ByteSource file = MemorySource(c.image.data(), c.image.size());
    Mp3Analysis a{};
    const bool ok = AnalyzeMp3Source(file, a);
    EXPECT_EQ(a.hasId3v2, c.hasId3v2) << c.name;
    // A frame count of 0 marks a case whose analysis must fail; the remaining figures are not
    // checked there.
    if (c.frames == 0) {
      EXPECT_FALSE(ok) << c.name;
      continue;
    }
    ASSERT_TRUE(ok) << c.name;
    EXPECT_EQ(a.maxBitrate, c.maxBitrate) << c.name;
    EXPECT_EQ(a.totalFrames, c.frames) << c.name;
    EXPECT_STREQ(a.title, "Song") << c.name;
  }
}

TEST(AnalyzeMp3Source, UntakenTagIsScannedLikeAudio) {
  // One byte over the largest size taken, with the same 15-byte title frame and 4-byte pattern in
  // front.
  Bytes body =
      Concat({TextFrame("TIT2", "Song"), Bytes{0xFF, 0xFB, 0xE0, 0x64}, Bytes(262145 - 19, 0)});
  const Bytes image = Concat({Id3v2Tag(body), fixture::SilentFrames(200)});
  const ByteSource file = MemorySource(image.data(), image.size());
  Mp3Analysis a{};
  ASSERT_TRUE(AnalyzeMp3Source(file, a));
  EXPECT_EQ(a.hasId3v2, 0);
  EXPECT_STREQ(a.title, "");
  EXPECT_EQ(a.maxBitrate, 320);  // the pattern inside the refused tag
  // Finding both rates shows that the scan went through the refused tag and on into the real
  // frames.
  EXPECT_EQ(a.minBitrate, 128);
}

TEST(AnalyzeMp3Source, BlockCountStartsAfterTheTag) {
  // Exactly 4096 bytes after a 1000-byte tag is one block; one fewer is none.
  for (std::size_t audioBytes : {4096u, 4095u}) {
    // A single header followed by zeros fills the audio part. With 4095 bytes the file is still
    // 5095 long, so a block count that began at offset 0 would wrongly find one.
    const Bytes image =
        Concat({Id3v2Tag(Bytes(990, 0)), fixture::SilentFrames(1, fixture::kCbr128, audioBytes)});
    const ByteSource file = MemorySource(image.data(), image.size());
    Mp3Analysis a{};
    EXPECT_EQ(AnalyzeMp3Source(file, a), audioBytes == 4096) << audioBytes;
  }
}

}  // namespace
}  // namespace tolvanex
