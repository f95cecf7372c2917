/*
 * Tests the reader that gathers display tags as UTF-8 from ID3v1, ID3v2.2 to 2.4 and an appended
 * v2.4 tag. Small builders nest bytes from text body to frame to tag, and tables of TagCase pair
 * each image with the expected fields, version bits, cover flag and skipped frames. Check puts an
 * image in a block of its exact size, reads it into a prefilled PlayerTags through Read, and
 * compares every field. Later tests cover cut text, the number of reads, truncation at each length
 * and the name tables.
 */
#include "tags/player_tags.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "counting_source.h"
#include "mp3_fixture.h"

namespace tolvanex {
namespace {

using fixture::Bytes;
using fixture::Concat;
using fixture::Text;

Bytes BigEndian32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// Seven bits to a byte, highest first: 300 becomes 00 00 02 2C, as 2 * 128 + 44. Values of 2^28
// and above lose their top bits.
Bytes Syncsafe(std::uint32_t v) {
  return {static_cast<std::uint8_t>((v >> 21) & 0x7F), static_cast<std::uint8_t>((v >> 14) & 0x7F),
          static_cast<std::uint8_t>((v >> 7) & 0x7F), static_cast<std::uint8_t>(v & 0x7F)};
}

// Frames of each version: identifier, size, flags, body.
Bytes Frame22(std::string_view id, const Bytes& body) {
  // v2.2 has a three-letter identifier, a three-byte size and no flag bytes, so a body must stay
  // under 16 MiB.
  const auto n = static_cast<std::uint32_t>(body.size());
  return Concat({Text(id),
                 {static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
                  static_cast<std::uint8_t>(n)},
                 body});
}
// The size is plain big-endian here and syncsafe in Frame24. They agree up to 127 bytes; a body of
// 200 is 00 00 00 C8 here and 00 00 01 48 there.
Bytes Frame23(std::string_view id, const Bytes& body, std::uint16_t flags = 0) {
  return Concat({Text(id),
                 BigEndian32(static_cast<std::uint32_t>(body.size())),
                 {static_cast<std::uint8_t>(flags >> 8), static_cast<std::uint8_t>(flags)},
                 body});
}
// The size covers the body as stored, with any data length bytes or inserted zeros the caller has
// put in it.
Bytes Frame24(std::string_view id, const Bytes& body, std::uint16_t flags = 0) {
  return Concat({Text(id),
                 Syncsafe(static_cast<std::uint32_t>(body.size())),
                 {static_cast<std::uint8_t>(flags >> 8), static_cast<std::uint8_t>(flags)},
                 body});
}

// A tag: "ID3", version, revision 0, flags, syncsafe size of `body`.
Bytes Tag(std::uint8_t version, std::uint8_t flags, const Bytes& body) {
  return Concat(
      {Text("ID3"), {version, 0, flags}, Syncsafe(static_cast<std::uint32_t>(body.size())), body});
}
// A v2.4 tag with its footer, as appended at the end of a file.
Bytes AppendedTag(const Bytes& body) {
  // Counts the body alone, without the 10-byte header or the 10-byte footer. The footer repeats
  // the header's fields behind "3DI", so a reader coming from the end of the file can step back to
  // the start; flag 0x10 announces it.
  const Bytes size = Syncsafe(static_cast<std::uint32_t>(body.size()));
  return Concat({Text("ID3"), {4, 0, 0x10}, size, body, Text("3DI"), {4, 0, 0x10}, size});
}

// Text bodies: the encoding byte, then the text.
Bytes Latin1(std::string_view text) { return Concat({{0}, Text(text)}); }
Bytes Utf8(std::string_view text) { return Concat({{3}, Text(text)}); }
// Writes the code units without a byte order mark; the wrappers below add the encoding byte and
// the mark. U+20AC gives 20 AC in big-endian order and AC 20 in little-endian.
Bytes Units(std::u16string_view text, bool bigEndian) {
  Bytes out;
  for (char16_t u : text) {
    const auto hi = static_cast<std::uint8_t>(u >> 8);
    const auto lo = static_cast<std::uint8_t>(u & 0xFF);
    out.push_back(bigEndian ? hi : lo);
    out.push_back(bigEndian ? lo : hi);
  }
  return out;
}
Bytes Utf16Le(std::u16string_view text) { return Concat({{1, 0xFF, 0xFE}, Units(text, false)}); }
Bytes Utf16BomBe(std::u16string_view text) { return Concat({{1, 0xFE, 0xFF}, Units(text, true)}); }
// Encoding 2 means big-endian without a mark, where encoding 1 expects one.
Bytes Utf16Be(std::u16string_view text) { return Concat({{2}, Units(text, true)}); }

// A zero after every 0xFF.
Bytes Unsync(const Bytes& in) {
  // FF E0 becomes FF 00 E0. Zeros go in even where no false sync could arise, so "FF 61" grows to
  // three bytes as well.
  Bytes out;
  for (std::uint8_t b : in) {
    out.push_back(b);
    if (b == 0xFF) out.push_back(0);
  }
  return out;
}

// The image in a heap block of its exact size, so that a read past it is caught.
struct Image {
  // An empty image still gets one byte of storage, while its size stays 0.
  explicit Image(const Bytes& bytes)
      : data(new std::uint8_t[bytes.empty() ? 1 : bytes.size()]), size(bytes.size()) {
    // Skipped for an empty vector, whose data() may be null, which memcpy does not allow even for
    // a length of 0.
    if (size > 0) std::memcpy(data.get(), bytes.data(), size);
  }
  // The source reads from this block, so callers keep the Image alive until they have finished
  // reading.
  ByteSource Source() const { return MemorySource(data.get(), size); }
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size;
};

std::unique_ptr<PlayerTags> Read(const ByteSource& source) {
  auto tags = std::make_unique<PlayerTags>();
  // A field the reader forgets to set shows up as 'x', and a text without its terminator runs on.
  std::memset(tags.get(), 'x', sizeof *tags);
  // Success is expected for all images used here, even empty or truncated ones: a file without
  // tags is not an error.
  EXPECT_TRUE(ReadPlayerTags(source, *tags));
  return tags;
}

// The members are filled in order from a brace list, so {"X"} sets the title and {"", "", "Plain"}
// the album; those left out are expected to be empty.
struct Expected {
  std::string title = "", artist = "", album = "", albumArtist = "", year = "", track = "",
              disc = "", genre = "", comment = "";
};

// versions is compared whole, so a tag found in addition fails a case just as a missing one does.
// With 0 no tag may be reported.
struct TagCase {
  const char* name;
  Bytes image;
  Expected want;
  std::uint32_t versions;
  bool coverArt = false;
  std::uint32_t skipped = 0;
};

void Check(const TagCase& c) {
  const Image image(c.image);
  const auto t = Read(image.Source());
  EXPECT_EQ(t->title, c.want.title) << c.name;
  EXPECT_EQ(t->artist, c.want.artist) << c.name;
  EXPECT_EQ(t->album, c.want.album) << c.name;
  EXPECT_EQ(t->albumArtist, c.want.albumArtist) << c.name;
  EXPECT_EQ(t->year, c.want.year) << c.name;
  EXPECT_EQ(t->track, c.want.track) << c.name;
  EXPECT_EQ(t->disc, c.want.disc) << c.name;
  EXPECT_EQ(t->genre, c.want.genre) << c.name;
  EXPECT_EQ(t->comment, c.want.comment) << c.name;
  EXPECT_EQ(t->tagVersions, c.versions) << c.name;
  EXPECT_EQ(t->coverArt, c.coverArt) << c.name;
  EXPECT_EQ(t->skippedFrames, c.skipped) << c.name;
}

const Bytes kAudio = fixture::SilentFrames(3);

std::vector<TagCase> VersionCases() {
  // A comment body is the encoding byte, a three-letter language, a description ended by a zero,
  // then the text. Here the description is empty, which is what lets the text count.
  const Bytes comm23 = Frame23("COMM", Concat({{0}, Text("eng"), {0}, Text("Nice")}));
  // TDRC gives its first four digits and wins over TYER in either order, unless it has fewer than
  // four. Otherwise the first frame of a kind stays. Zeros, a bad identifier or a frame larger
  // than what remains end the walk, keeping what was read before. In the second COMM with no
  // result the language takes FF FE 00, so no aligned zero pair is left to end a description. The
  // v2.2 tag with flag 0x40 counts as a version but gives no text.
  return {
      {"no tags", kAudio, {}, 0},
      {"empty file", Bytes{}, {}, 0},
      {"v2.2 frames",
       Concat({Tag(2, 0,
                   Concat({Frame22("TT2", Latin1("Title")), Frame22("TP1", Latin1("Artist")),
                           Frame22("TAL", Latin1("Album")), Frame22("TP2", Latin1("Band")),
                           Frame22("TYE", Latin1("1999")), Frame22("TRK", Latin1("3/12")),
                           Frame22("TPA", Latin1("1/2")), Frame22("TCO", Latin1("(17)")),
                           Frame22("COM", Concat({{0}, Text("eng"), {0}, Text("Hi")})),
                           Frame22("PIC", Bytes(100, 7)), Bytes(20, 0)})),
               kAudio}),
       {"Title", "Artist", "Album", "Band", "1999", "3/12", "1/2", "Rock", "Hi"},
       kId3v22,
       true},
      {"v2.3 frames",
       Concat({Tag(3, 0,
                   Concat({Frame23("TIT2", Latin1("T")), Frame23("TPE1", Latin1("A")),
                           Frame23("TALB", Latin1("Al")), Frame23("TPE2", Latin1("AA")),
                           Frame23("TYER", Latin1("2001")), Frame23("TRCK", Latin1("7")),
                           Frame23("TPOS", Latin1("2")), Frame23("TCON", Latin1("Jazz")), comm23,
                           Bytes(10, 0)})),
               kAudio}),
       {"T", "A", "Al", "AA", "2001", "7", "2", "Jazz", "Nice"},
       kId3v23},
      {"v2.4 frames, TDRC's year",
       Concat({Tag(4, 0,
                   Concat({Frame24("TIT2", Utf8("Titel \xC3\xA4")),
                           Frame24("TDRC", Utf8("2004-05-06")), Frame24("TYER", Utf8("1990"))})),
               kAudio}),
       {"Titel \xC3\xA4", "", "", "", "2004", "", "", "", ""},
       kId3v24},
      {"TDRC after TYER replaces it",
       Tag(4, 0, Concat({Frame24("TYER", Utf8("1990")), Frame24("TDRC", Utf8("2011"))})),
       {"", "", "", "", "2011", "", "", "", ""},
       kId3v24},
      {"TDRC without four digits leaves TYER",
       Tag(3, 0, Concat({Frame23("TYER", Latin1("1990")), Frame23("TDRC", Latin1("19"))})),
       {"", "", "", "", "1990", "", "", "", ""},
       kId3v23},
      {"first frame of a kind wins",
       Tag(3, 0, Concat({Frame23("TIT2", Latin1("One")), Frame23("TIT2", Latin1("Two"))})),
       {"One", "", "", "", "", "", "", "", ""},
       kId3v23},
      {"comment with a description passed over",
       Tag(3, 0,
           Concat({Frame23("COMM", Concat({{0}, Text("eng"), Text("iTunNORM"), {0}, Text("x")})),
                   Frame23("COMM", Concat({{1, 0xFF, 0xFE, 0, 0}, Units(u"\xFEFFOk", false)}))})),
       {"", "", "", "", "", "", "", "", ""},
       kId3v23},
      {"comment in UTF-16: empty description with a BOM",
       Tag(3, 0,
           Concat({Frame23(
               "COMM",
               Concat({{1}, Text("deu"), {0xFF, 0xFE, 0, 0, 0xFF, 0xFE}, Units(u"Gut", false)}))})),
       {"", "", "", "", "", "", "", "", "Gut"},
       kId3v23},
      {"padding ends the frames",
       Tag(3, 0, Concat({Bytes(10, 0), Frame23("TIT2", Latin1("Hidden"))})),
       {},
       kId3v23},
      {"an invalid identifier ends the frames",
       Tag(3, 0, Concat({Frame23("Ti!2", Latin1("x")), Frame23("TIT2", Latin1("Hidden"))})),
       {},
       kId3v23},
      {"a frame past the tag ends the frames",
       Tag(3, 0, Concat({Frame23("TPE1", Latin1("A")), Text("TIT2"), BigEndian32(100), {0, 0}})),
       {"", "A", "", "", "", "", "", "", ""},
       kId3v23},
      {"v2.2 compressed tag is not read", Tag(2, 0x40, Frame22("TT2", Latin1("No"))), {}, kId3v22},
  };
}

std::vector<TagCase> EncodingCases() {
  // v2.3 for the encodings 0 and 1 and its own rule for trailing zeros, which are dropped.
  auto title = [](const Bytes& body) { return Tag(3, 0, Frame23("TIT2", body)); };
  // v2.4 for encodings 2 and 3, and because there a zero ends a value, so that a further zero
  // makes an empty one.
  auto title24 = [](const Bytes& body) { return Tag(4, 0, Frame24("TIT2", body)); };
  // Each broken piece becomes U+FFFD: C3 before "(" gives one, the cut E2 82 one, and the
  // surrogate ED A0 80 and the F5 give four in all. The length 17 takes in the literal's own
  // terminator, so three zeros follow "Three" and end it and two empty values. With length 10 only
  // two follow "Two". Literals are split where the next letter would otherwise be read as part of
  // a hex escape.
  return {
      {"Latin-1", title(Latin1("Caf\xE9 \xFF")), {"Caf\xC3\xA9 \xC3\xBF"}, kId3v23},
      {"UTF-16 little-endian BOM",
       title(Utf16Le(u"K\u00F6ln \u20AC")),
       {"K\xC3\xB6ln \xE2\x82\xAC"},
       kId3v23},
      {"UTF-16 big-endian BOM", title(Utf16BomBe(u"\u00C5r")), {"\xC3\x85r"}, kId3v23},
      {"UTF-16 surrogate pair", title(Utf16Le(u"\U0001F3B5!")), {"\xF0\x9F\x8E\xB5!"}, kId3v23},
      {"UTF-16 unpaired surrogates",
       title(Utf16Le(u"a\xD800"
                     u"b\xDC00")),
       {"a\xEF\xBF\xBD"
        "b\xEF\xBF\xBD"},
       kId3v23},
      {"UTF-16 odd last byte", title(Concat({Utf16Le(u"ab"), {'c'}})), {"ab\xEF\xBF\xBD"}, kId3v23},
      {"UTF-16BE", title24(Utf16Be(u"\u65E5\u672C")), {"\xE6\x97\xA5\xE6\x9C\xAC"}, kId3v24},
      {"UTF-8", title24(Utf8("\xE2\x99\xAA ok")), {"\xE2\x99\xAA ok"}, kId3v24},
      {"UTF-8 invalid sequences",
       title24(Utf8("a\xC3(b\xE2\x82"
                    "c\xED\xA0\x80\xF5")),
       {"a\xEF\xBF\xBD(b\xEF\xBF\xBD"
        "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
       kId3v24},
      {"unknown encoding gives nothing", title(Concat({{4}, Text("x")})), {}, kId3v23},
      {"several values joined",
       title24(Utf8(std::string("One\0Two\0\0Three\0\0", 17))),
       {"One; Two; ; Three; ; "},
       kId3v24},
      {"several UTF-16 values, each with a BOM",
       title24(Concat({Utf16Le(u"A"), {0, 0, 0xFE, 0xFF}, Units(u"B", true), {0, 0}})),
       {"A; B"},
       kId3v24},
      {"a slash is no separator", title(Latin1("AC/DC")), {"AC/DC"}, kId3v23},
      {"trailing zeros dropped", title(Concat({Latin1("Z"), Bytes(5, 0)})), {"Z"}, kId3v23},
      {"before 2.4, empty values kept between others",
       title(Latin1(std::string_view("One\0\0Two\0\0", 10))),
       {"One; ; Two"},
       kId3v23},
      {"in 2.4, the last zero ends the last value",
       title24(Utf8(std::string_view("One\0\0Two\0\0", 10))),
       {"One; ; Two; "},
       kId3v24},
      {"UTF-16 without a BOM is little-endian",
       title(Concat({{1}, Units(u"Hi", false), {0, 0}, Units(u"Yo", false)})),
       {"Hi; Yo"},
       kId3v23},
  };
}

std::vector<TagCase> GenreCases() {
  auto genre = [](std::string_view text) { return Tag(4, 0, Frame24("TCON", Utf8(text))); };
  Expected e;
  // Builds an expectation in which only the genre is filled, so the case also fails if text lands
  // in another field.
  auto want = [](std::string g) {
    Expected x;
    x.genre = std::move(g);
    return x;
  };
  // References in parentheses and bare numbers turn into names; what follows a reference is a
  // value of its own, dropped if it equals the name. " Rock" keeps its space and so differs from
  // "Rock". A doubled parenthesis stands for a literal one. 200, 255 and 300 have no name and
  // vanish, leaving "Odd" and 191. That literal is split because \0 followed by 1 would be read as
  // one octal escape.
  return {
      {"(17)", genre("(17)"), want("Rock"), kId3v24},
      {"17", genre("17"), want("Rock"), kId3v24},
      {"(17)Rock and Roll", genre("(17)Rock and Roll"), want("Rock; Rock and Roll"), kId3v24},
      {"(17)(8)", genre("(17)(8)"), want("Rock; Jazz"), kId3v24},
      {"RX and (CR)", genre(std::string("RX\0(CR)", 7)), want("Remix; Cover"), kId3v24},
      {"text", genre("Shoegaze"), want("Shoegaze"), kId3v24},
      {"((escaped", genre("((Live)"), want("(Live)"), kId3v24},
      {"parenthesised text", genre("(Live) Set"), want("(Live) Set"), kId3v24},
      {"text after a reference kept as written", genre("(17) Rock"), want("Rock;  Rock"), kId3v24},
      {"a reference's name as text once", genre("(17)Rock"), want("Rock"), kId3v24},
      {"a number with leading zeros", genre("0017"), want("Rock"), kId3v24},
      {"unknown numbers dropped",
       genre(std::string("200\0(255)\0(300)Odd\0"
                         "191",
                         22)),
       want("Odd; Psybient"), kId3v24},
      {"several values",
       genre(std::string("Rock\0"
                         "80",
                         7)),
       want("Rock; Folk"), kId3v24},
  };
}

TEST(ReadPlayerTags, Versions) {
  for (const TagCase& c : VersionCases()) Check(c);
}

TEST(ReadPlayerTags, Encodings) {
  for (const TagCase& c : EncodingCases()) Check(c);
}

TEST(ReadPlayerTags, Genres) {
  for (const TagCase& c : GenreCases()) Check(c);
}

TEST(ReadPlayerTags, FramesAndHeaders) {
  // FF E0 looks like the start of an MPEG frame, the pattern that unsynchronisation breaks up. As
  // Latin-1 it is two ordinary letters.
  const Bytes text = Frame23("TIT2", Latin1("\xFF\xE0 Sync"));
  // The v2.3 size leaves out its own four bytes: 6 means 10 bytes in all before the first frame.
  Bytes ext23 = Concat({BigEndian32(6), Bytes(6, 0), Frame23("TIT2", Latin1("Ext"))});
  // The v2.4 size includes its own four bytes, so the same 10-byte header says 10. Mixing up the
  // two rules would start the frames 4 bytes off.
  Bytes ext24 = Concat({Syncsafe(10), Bytes(6, 0), Frame24("TIT2", Latin1("Ext4"))});
  const Bytes syncBody = Latin1("\xFF\xE0 Frame");
  // In v2.3 the zeros are inserted over the whole body, so frame sizes count bytes before
  // insertion; in v2.4 each frame is treated alone and its size counts them after. Flags 0x0043
  // put a group byte and four length bytes ahead of the text, and only what follows is restored.
  // Compressed or encrypted frames are counted as skipped, yet a skipped APIC still reports cover
  // art, which makes 3 in the v2.3 case and 2 in the v2.4 one.
  const TagCase cases[] = {
      {"v2.3 unsynchronised as a whole",
       Tag(3, 0x80, Unsync(Concat({text, Bytes(4, 0)}))),
       {"\xC3\xBF\xC3\xA0 Sync"},
       kId3v23},
      {"v2.2 unsynchronised as a whole",
       Tag(2, 0x80, Unsync(Frame22("TT2", Latin1("\xFF\xFF")))),
       {"\xC3\xBF\xC3\xBF"},
       kId3v22},
      {"v2.4 frame unsynchronised",
       Tag(4, 0, Frame24("TIT2", Unsync(syncBody), 0x0002)),
       {"\xC3\xBF\xC3\xA0 Frame"},
       kId3v24},
      {"v2.4 all frames unsynchronised",
       Tag(4, 0x80, Frame24("TIT2", Unsync(syncBody))),
       {"\xC3\xBF\xC3\xA0 Frame"},
       kId3v24},
      {"v2.3 extended header", Tag(3, 0x40, ext23), {"Ext"}, kId3v23},
      {"v2.4 extended header", Tag(4, 0x40, ext24), {"Ext4"}, kId3v24},
      {"v2.4 extended header too small", Tag(4, 0x40, Concat({Syncsafe(5), ext24})), {}, kId3v24},
      {"v2.4 data length indicator",
       Tag(4, 0, Frame24("TIT2", Concat({Syncsafe(4), Latin1("DLI")}), 0x0001)),
       {"DLI"},
       kId3v24},
      {"v2.4 grouping, data length, unsync",
       Tag(4, 0,
           Frame24("TIT2",
                   Concat({{9},
                           Syncsafe(3),
                           Unsync(Latin1("\xFF"
                                         "a"))}),
                   0x0043)),
       {"\xC3\xBF"
        "a"},
       kId3v24},
      {"v2.3 grouping byte",
       Tag(3, 0, Frame23("TIT2", Concat({{5}, Latin1("Grp")}), 0x0020)),
       {"Grp"},
       kId3v23},
      {"compressed and encrypted skipped",
       Tag(3, 0,
           Concat({Frame23("TIT2", Concat({BigEndian32(100), Bytes(20, 0x78)}), 0x0080),
                   Frame23("TPE1", Concat({{1}, Latin1("enc")}), 0x0040),
                   Frame23("TALB", Latin1("Plain")), Frame23("APIC", Bytes(30, 1), 0x0080)})),
       {"", "", "Plain"},
       kId3v23,
       true,
       3},
      {"v2.4 compressed and encrypted skipped",
       Tag(4, 0,
           Concat({Frame24("TIT2", Concat({Syncsafe(9), Bytes(5, 1)}), 0x0009),
                   Frame24("TPE1", Concat({{1}, Latin1("enc")}), 0x0004),
                   Frame24("TALB", Latin1("Plain"))})),
       {"", "", "Plain"},
       kId3v24,
       false,
       2},
  };
  for (const TagCase& c : cases) Check(c);
}

TEST(ReadPlayerTags, Id3v1AndMerging) {
  // The two trailing spaces of the title are expected to be gone after reading, and genre 17 to
  // appear as its name.
  const Bytes v1 = fixture::Id3v1Tag({"V1 Title  ", "V1 Artist", "V1 Album", "1987", "Note", 17});
  Bytes v11 = fixture::Id3v1Tag({"T\xE9", "", "", "", "Short", 255});
  // v1.1 takes the last two comment bytes, at 125 and 126 of the tag: a zero, then the track
  // number. The genre follows at 127.
  v11[125] = 0;
  v11[126] = 9;
  // 192 is the first number without a name, so the tag counts but the genre stays empty.
  Bytes unknownGenre = fixture::Id3v1Tag({"X", "", "", "", "", 192});
  // Fields are filled in the order starting tag, appended tag, ID3v1, and a later source only
  // supplies what is still empty: "Start" stays, "End A" comes from the end, "V1 Album" from
  // ID3v1. When an ID3v1 tag is present the footer lies 128 bytes further in. A file that is one
  // tag with a footer could be found from both ends, but must set only kId3v24. The last image
  // claims 500 bytes before a footer at offset 0.
  const TagCase cases[] = {
      {"v1 only",
       Concat({kAudio, v1}),
       {"V1 Title", "V1 Artist", "V1 Album", "", "1987", "", "", "Rock", "Note"},
       kId3v1},
      {"v1.1 track, genre 255 none",
       Concat({kAudio, v11}),
       {"T\xC3\xA9", "", "", "", "", "9", "", "", "Short"},
       kId3v11},
      {"v1 unknown genre none", unknownGenre, {"X"}, kId3v1},
      {"v2 wins field by field",
       Concat(
           {Tag(3, 0, Concat({Frame23("TIT2", Latin1("V2 Title")), Frame23("TCON", Latin1("8"))})),
            kAudio, v1}),
       {"V2 Title", "V1 Artist", "V1 Album", "", "1987", "", "", "Jazz", "Note"},
       kId3v23 | kId3v1},
      {"appended v2.4 fills what the start left empty",
       Concat({Tag(3, 0, Frame23("TIT2", Latin1("Start"))), kAudio,
               AppendedTag(Concat({Frame24("TIT2", Utf8("End")), Frame24("TPE1", Utf8("End A"))})),
               v1}),
       {"Start", "End A", "V1 Album", "", "1987", "", "", "Rock", "Note"},
       kId3v23 | kId3v24Appended | kId3v1},
      {"appended v2.4 without ID3v1",
       Concat({kAudio, AppendedTag(Frame24("TALB", Utf8("Tail")))}),
       {"", "", "Tail"},
       kId3v24Appended},
      {"a v2.4 tag with footer at the start is read once",
       AppendedTag(Frame24("TALB", Utf8("Once"))),
       {"", "", "Once"},
       kId3v24},
      {"footer pointing before the file",
       Concat({Text("3DI"), {4, 0, 0x10}, Syncsafe(500)}),
       {},
       0},
  };
  for (const TagCase& c : cases) Check(c);
}

TEST(ReadPlayerTags, LongTextCutAtACharacter) {
  // 600 two-byte characters: 511 fit in the 1023 bytes before the terminator.
  std::string text;
  for (int k = 0; k < 600; ++k) text += "\xC3\xA4";
  const Image image(Tag(4, 0, Frame24("TIT2", Utf8(text))));
  const auto t = Read(image.Source());
  // 511 characters take 1022 bytes. The one byte left stays unused, as half a character would be
  // broken UTF-8.
  EXPECT_EQ(std::string(t->title), text.substr(0, 1022));
  // Values past the end leave no separator behind.
  const Image joined(
      Tag(4, 0, Frame24("TPE1", Utf8(std::string(1022, 'a') + std::string(1, '\0') + "b"))));
  // After 1022 letters a single byte is free, too little for the two-byte separator and the next
  // value, so both are left out.
  EXPECT_EQ(std::string(Read(joined.Source())->artist), std::string(1022, 'a'));
  // A body over 64 KiB is cut; the text of 70000 letters still fills the field.
  const Image big(Tag(3, 0, Frame23("TALB", Latin1(std::string(70000, 'z')))));
  EXPECT_EQ(std::string(Read(big.Source())->album), std::string(1023, 'z'));
}

using fixture::CountedRead;
using fixture::CountingSource;

TEST(ReadPlayerTags, BigPictureCostsFewReads) {
  // The title sits behind a 20 MiB picture, so it is reached only if the reader steps over the
  // picture's body.
  const Bytes image = Concat({Tag(3, 0,
                                  Concat({Frame23("APIC", Bytes(20 * 1024 * 1024, 0xAB)),
                                          Frame23("TIT2", Latin1("After")), Bytes(100, 0)})),
                              kAudio});
  // Wraps the memory source and starts the count at 0. The ByteSource below carries a pointer to
  // this object, so it must stay in place during the read.
  CountingSource counting{MemorySource(image.data(), image.size()), 0};
  const ByteSource source{CountedRead, &counting, image.size()};
  const auto t = Read(source);
  EXPECT_STREQ(t->title, "After");
  EXPECT_TRUE(t->coverArt);
  // Header, two frame headers, one body, the padding, the ID3v1 and footer looks.
  EXPECT_LE(counting.reads, 8);
}

TEST(ReadPlayerTags, TruncatedAtEveryLength) {
  // Combines an extended header, UTF-16 text, a genre reference, a comment, an unsynchronised
  // frame with a length, an appended tag and ID3v1, so that the cuts fall inside each kind of
  // structure.
  const Bytes whole = Concat(
      {Tag(4, 0x40,
           Concat({Syncsafe(6), Bytes(2, 0), Frame24("TIT2", Utf16Le(u"Title")),
                   Frame24("TCON", Utf8("(17)Rock")),
                   Frame24("COMM", Concat({{0}, Text("eng"), {0}, Text("C")})),
                   Frame24("TPE1",
                           Concat({Syncsafe(4), Unsync(Latin1("\xFF"
                                                              "A"))}),
                           0x0003)})),
       AppendedTag(Frame24("TALB", Utf8("End"))), fixture::Id3v1Tag({"a", "b", "c", "1", "d", 3})});
  // Flags 0xC0 join 0x80, unsynchronised, with 0x40, extended header, so that the two paths are
  // cut together.
  const Bytes unsync = Tag(
      3, 0xC0, Unsync(Concat({BigEndian32(6), Bytes(6, 0), Frame23("TIT2", Latin1("\xFF\xFF"))})));
  for (const Bytes* bytes : {&whole, &unsync}) {
    // Starts at the empty file and ends with the full one, which is read as well.
    for (std::size_t n = 0; n <= bytes->size(); ++n) {
      // The prefix gets a block of exactly n bytes, so a memory checker can notice a read that
      // trusts a size from a cut tag.
      const Image image(Bytes(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(n)));
      const auto t = Read(image.Source());
      // 63 covers the six version bits. A value left from the fill would be bytes of 0x78, whose
      // bit 0x40 lies outside it and fails here.
      EXPECT_EQ(t->tagVersions & ~std::uint32_t{63}, 0u) << n;
    }
  }
  // The uncut file must give all its parts: the appended tag supplies only the album, ID3v1 only
  // the year, and the first tag the rest.
  const Image image(whole);
  const auto t = Read(image.Source());
  EXPECT_STREQ(t->title, "Title");
  EXPECT_STREQ(t->artist,
               "\xC3\xBF"
               "A");
  EXPECT_STREQ(t->album, "End");
  EXPECT_STREQ(t->genre, "Rock");
  EXPECT_STREQ(t->comment, "C");
  EXPECT_STREQ(t->year, "1");
  EXPECT_EQ(t->tagVersions, kId3v24 | kId3v24Appended | kId3v1);
}

TEST(GenreName, TableEnds) {
  EXPECT_STREQ(GenreName(0), "Blues");
  EXPECT_STREQ(GenreName(79), "Hard Rock");
  EXPECT_STREQ(GenreName(80), "Folk");
  EXPECT_STREQ(GenreName(125), "Dance Hall");
  EXPECT_STREQ(GenreName(147), "Synthpop");
  EXPECT_STREQ(GenreName(67), "Psychedelic");
  EXPECT_STREQ(GenreName(191), "Psybient");
  // Numbers past the last name give a null pointer, not an empty string, so callers must test
  // before printing.
  EXPECT_EQ(GenreName(192), nullptr);
  EXPECT_EQ(GenreName(255), nullptr);
}

TEST(PlayerTagVersionWords, OneWordPerBit) {
  // Collects the bits of the whole table; 63 means that each of the six low bits has a word and
  // that no higher bit is used.
  std::uint32_t bits = 0;
  for (const PlayerTagVersionWord& w : kPlayerTagVersionWords) bits |= w.bit;
  EXPECT_EQ(bits, 63u);
  // Fixes the position too, so reordering the table fails here even if its bits stay complete.
  EXPECT_STREQ(kPlayerTagVersionWords[3].word, "ID3v2.4-appended");
  for (const PlayerTagVersionWord& w : kPlayerTagVersionWords) {
    // A null result means the word holds no space, so it stays in one piece in space-separated
    // output.
    EXPECT_EQ(std::strchr(w.word, ' '), nullptr) << w.word;
  }
}

}  // namespace
}  // namespace tolvanex
