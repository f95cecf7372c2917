#include "tags/player_tags.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "tags/id3v1.h"
#include "tags/id3v2.h"
#include "tags/tag_bytes.h"

namespace tolvanex {
namespace {

// The ID3v1 genres 0..79, the Winamp extensions 80..147 and the later ones
// up to 191, spelt as players and taggers spell them today: the first
// published list's slips ("Psychadelic", "Bebob", "A capella") mended.
constexpr std::array<const char*, 192> kGenreNames{{
    "Blues",
    "Classic Rock",
    "Country",
    "Dance",
    "Disco",
    "Funk",
    "Grunge",
    "Hip-Hop",
    "Jazz",
    "Metal",
    "New Age",
    "Oldies",
    "Other",
    "Pop",
    "R&B",
    "Rap",
    "Reggae",
    "Rock",
    "Techno",
    "Industrial",
    "Alternative",
    "Ska",
    "Death Metal",
    "Pranks",
    "Soundtrack",
    "Euro-Techno",
    "Ambient",
    "Trip-Hop",
    "Vocal",
    "Jazz+Funk",
    "Fusion",
    "Trance",
    "Classical",
    "Instrumental",
    "Acid",
    "House",
    "Game",
    "Sound Clip",
    "Gospel",
    "Noise",
    "Alt. Rock",
    "Bass",
    "Soul",
    "Punk",
    "Space",
    "Meditative",
    "Instrumental Pop",
    "Instrumental Rock",
    "Ethnic",
    "Gothic",
    "Darkwave",
    "Techno-Industrial",
    "Electronic",
    "Pop-Folk",
    "Eurodance",
    "Dream",
    "Southern Rock",
    "Comedy",
    "Cult",
    "Gangsta Rap",
    "Top 40",
    "Christian Rap",
    "Pop/Funk",
    "Jungle",
    "Native American",
    "Cabaret",
    "New Wave",
    "Psychedelic",
    "Rave",
    "Showtunes",
    "Trailer",
    "Lo-Fi",
    "Tribal",
    "Acid Punk",
    "Acid Jazz",
    "Polka",
    "Retro",
    "Musical",
    "Rock & Roll",
    "Hard Rock",
    "Folk",
    "Folk-Rock",
    "National Folk",
    "Swing",
    "Fast-Fusion",
    "Bebop",
    "Latin",
    "Revival",
    "Celtic",
    "Bluegrass",
    "Avantgarde",
    "Gothic Rock",
    "Progressive Rock",
    "Psychedelic Rock",
    "Symphonic Rock",
    "Slow Rock",
    "Big Band",
    "Chorus",
    "Easy Listening",
    "Acoustic",
    "Humour",
    "Speech",
    "Chanson",
    "Opera",
    "Chamber Music",
    "Sonata",
    "Symphony",
    "Booty Bass",
    "Primus",
    "Porn Groove",
    "Satire",
    "Slow Jam",
    "Club",
    "Tango",
    "Samba",
    "Folklore",
    "Ballad",
    "Power Ballad",
    "Rhythmic Soul",
    "Freestyle",
    "Duet",
    "Punk Rock",
    "Drum Solo",
    "A Cappella",
    "Euro-House",
    "Dance Hall",
    "Goa",
    "Drum & Bass",
    "Club-House",
    "Hardcore",
    "Terror",
    "Indie",
    "BritPop",
    "Afro-Punk",
    "Polsk Punk",
    "Beat",
    "Christian Gangsta Rap",
    "Heavy Metal",
    "Black Metal",
    "Crossover",
    "Contemporary Christian",
    "Christian Rock",
    "Merengue",
    "Salsa",
    "Thrash Metal",
    "Anime",
    "JPop",
    "Synthpop",
    "Abstract",
    "Art Rock",
    "Baroque",
    "Bhangra",
    "Big Beat",
    "Breakbeat",
    "Chillout",
    "Downtempo",
    "Dub",
    "EBM",
    "Eclectic",
    "Electro",
    "Electroclash",
    "Emo",
    "Experimental",
    "Garage",
    "Global",
    "IDM",
    "Illbient",
    "Industro-Goth",
    "Jam Band",
    "Krautrock",
    "Leftfield",
    "Lounge",
    "Math Rock",
    "New Romantic",
    "Nu-Breakz",
    "Post-Punk",
    "Post-Rock",
    "Psytrance",
    "Shoegaze",
    "Space Rock",
    "Trop Rock",
    "World Music",
    "Neoclassical",
    "Audiobook",
    "Audio Theatre",
    "Neue Deutsche Welle",
    "Podcast",
    "Indie Rock",
    "G-Funk",
    "Dubstep",
    "Garage Rock",
    "Psybient",
}};

// The bytes of a needed frame body taken; the rest of a longer one is cut.
constexpr std::size_t kMaxBody = 64 * 1024;
// Largest tag read through to undo its unsynchronisation as a whole.
constexpr std::uint64_t kMaxWholeTag = 16 * 1024 * 1024;
constexpr std::uint64_t kHeaderSize = kId3v2HeaderSize;
constexpr std::uint64_t kFooterSize = kId3v2HeaderSize;  // a footer repeats the header
constexpr std::uint64_t kId3v1Size = kId3v1TagSize;

// Tag header flags.
constexpr std::uint8_t kTagUnsync = 0x80;
constexpr std::uint8_t kTagExtended = 0x40;  // v2.2: compression, the tag is not read
constexpr std::uint8_t kTagFooter = 0x10;

// Frame flags, status byte first: v2.3 and v2.4.
constexpr std::uint16_t kV3Compressed = 0x0080;
constexpr std::uint16_t kV3Encrypted = 0x0040;
constexpr std::uint16_t kV3Grouped = 0x0020;
constexpr std::uint16_t kV4Grouped = 0x0040;
constexpr std::uint16_t kV4Compressed = 0x0008;
constexpr std::uint16_t kV4Encrypted = 0x0004;
constexpr std::uint16_t kV4Unsync = 0x0002;
constexpr std::uint16_t kV4DataLength = 0x0001;

constexpr std::uint32_t kReplacement = 0xFFFD;

enum class Field : std::uint8_t {
  kTitle,
  kArtist,
  kAlbum,
  kAlbumArtist,
  kYear,
  kDate,
  kTrack,
  kDisc,
  kGenre,
  kComment,
  kPicture,
};

// The frames read, by their v2.3/2.4 and v2.2 identifiers; an empty v2.2
// identifier matches no frame.
struct FrameRule {
  char id[4];
  char shortId[3];
  Field field;
};

constexpr std::array<FrameRule, 11> kFrameRules{{
    {{'T', 'I', 'T', '2'}, {'T', 'T', '2'}, Field::kTitle},
    {{'T', 'P', 'E', '1'}, {'T', 'P', '1'}, Field::kArtist},
    {{'T', 'A', 'L', 'B'}, {'T', 'A', 'L'}, Field::kAlbum},
    {{'T', 'P', 'E', '2'}, {'T', 'P', '2'}, Field::kAlbumArtist},
    {{'T', 'Y', 'E', 'R'}, {'T', 'Y', 'E'}, Field::kYear},
    {{'T', 'D', 'R', 'C'}, {0, 0, 0}, Field::kDate},
    {{'T', 'R', 'C', 'K'}, {'T', 'R', 'K'}, Field::kTrack},
    {{'T', 'P', 'O', 'S'}, {'T', 'P', 'A'}, Field::kDisc},
    {{'T', 'C', 'O', 'N'}, {'T', 'C', 'O'}, Field::kGenre},
    {{'C', 'O', 'M', 'M'}, {'C', 'O', 'M'}, Field::kComment},
    {{'A', 'P', 'I', 'C'}, {'P', 'I', 'C'}, Field::kPicture},
}};

char* Destination(PlayerTags& tags, Field field) {
  switch (field) {
    case Field::kTitle:
      return tags.title;
    case Field::kArtist:
      return tags.artist;
    case Field::kAlbum:
      return tags.album;
    case Field::kAlbumArtist:
      return tags.albumArtist;
    case Field::kYear:
    case Field::kDate:
      return tags.year;
    case Field::kTrack:
      return tags.track;
    case Field::kDisc:
      return tags.disc;
    case Field::kGenre:
      return tags.genre;
    case Field::kComment:
      return tags.comment;
    case Field::kPicture:
      break;
  }
  return nullptr;
}

// UTF-8 text written into a field of kPlayerTextSize bytes: whole
// characters only, "; " between values, zero-terminated.
struct TextOut {
  char* text;
  std::size_t length;
  bool full;
  bool separator;  // "; " goes before the next character
};

TextOut StartText(char* text) {
  text[0] = '\0';
  return {text, 0, false, false};
}

void PutBytes(TextOut& out, const char* bytes, std::size_t n) {
  if (out.full) return;
  const std::size_t separator = out.separator ? 2 : 0;
  if (out.length + separator + n > kPlayerTextSize - 1) {
    out.full = true;
    return;
  }
  if (separator != 0) {
    out.text[out.length++] = ';';
    out.text[out.length++] = ' ';
    out.separator = false;
  }
  std::memcpy(out.text + out.length, bytes, n);
  out.length += n;
  out.text[out.length] = '\0';
}

void PutCodePoint(TextOut& out, std::uint32_t c) {
  char b[4];
  std::size_t n = 0;
  if (c < 0x80) {
    b[n++] = static_cast<char>(c);
  } else if (c < 0x800) {
    b[n++] = static_cast<char>(0xC0 | (c >> 6));
    b[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    b[n++] = static_cast<char>(0xE0 | (c >> 12));
    b[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    b[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    b[n++] = static_cast<char>(0xF0 | (c >> 18));
    b[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    b[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    b[n++] = static_cast<char>(0x80 | (c & 0x3F));
  }
  PutBytes(out, b, n);
}

// The next character of valid UTF-8 goes in whole.
void PutUtf8(TextOut& out, const char* s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s);
  while (*p != 0 && !out.full) {
    const std::size_t n = *p < 0x80 ? 1 : *p < 0xE0 ? 2 : *p < 0xF0 ? 3 : 4;
    PutBytes(out, reinterpret_cast<const char*>(p), n);
    p += n;
  }
}

// A further value: "; " before it, if it has any character.
void NextValue(TextOut& out) {
  if (out.length > 0) out.separator = true;
}

// UTF-8 checked character by character; each longest invalid part becomes
// one U+FFFD.
void PutCheckedUtf8(TextOut& out, const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t lead = p[i];
    if (lead < 0x80) {
      PutCodePoint(out, lead);
      ++i;
      continue;
    }
    std::size_t more = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    std::uint32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
      c = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      c = lead & 0x0Fu;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      c = lead & 0x07u;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    ++i;
    if (more == 0) {
      PutCodePoint(out, kReplacement);
      continue;
    }
    std::size_t taken = 0;
    while (taken < more && i < n && p[i] >= low && p[i] <= high) {
      c = (c << 6) | (p[i] & 0x3Fu);
      ++i;
      ++taken;
      low = 0x80;
      high = 0xBF;
    }
    PutCodePoint(out, taken == more ? c : kReplacement);
  }
}

// UTF-16 in the given byte order; an unpaired surrogate or a last odd byte
// becomes U+FFFD.
void PutUtf16(TextOut& out, const std::uint8_t* p, std::size_t n, bool bigEndian) {
  const auto unit = [&](std::size_t i) {
    return bigEndian ? static_cast<std::uint32_t>((p[i] << 8) | p[i + 1])
                     : static_cast<std::uint32_t>((p[i + 1] << 8) | p[i]);
  };
  std::size_t i = 0;
  while (i + 1 < n) {
    const std::uint32_t u = unit(i);
    i += 2;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
      const std::uint32_t next = unit(i);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        PutCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
        i += 2;
        continue;
      }
    }
    PutCodePoint(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : u);
  }
  if (i < n) PutCodePoint(out, kReplacement);
}

// Encodings 1 and 2 end their values with two zero bytes on a 2-byte
// boundary; 0 and 3 with one.
constexpr bool IsWide(std::uint8_t encoding) { return encoding == 1 || encoding == 2; }

std::size_t ValueEnd(std::uint8_t encoding, const std::uint8_t* p, std::size_t n, std::size_t at) {
  if (IsWide(encoding)) {
    for (std::size_t k = at; k + 1 < n; k += 2) {
      if (p[k] == 0 && p[k + 1] == 0) return k;
    }
    return n;
  }
  const void* zero = std::memchr(p + at, 0, n - at);
  return zero != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - p) : n;
}

// One value in `encoding`. UTF-16 takes its byte order from its BOM, and
// without one is little-endian, as the common readers take it.
void PutValue(TextOut& out, std::uint8_t encoding, const std::uint8_t* p, std::size_t n) {
  switch (encoding) {
    case 0:
      for (std::size_t k = 0; k < n; ++k) PutCodePoint(out, p[k]);
      return;
    case 1:
    case 2: {
      bool bigEndian = encoding == 2;
      if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        bigEndian = false;
        p += 2;
        n -= 2;
      } else if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        bigEndian = true;
        p += 2;
        n -= 2;
      }
      PutUtf16(out, p, n, bigEndian);
      return;
    }
    case 3:
      PutCheckedUtf8(out, p, n);
      return;
    default:
      return;
  }
}

// "; " between two values, at once: an empty value between two others
// shows as one.
void PutSeparator(TextOut& out) {
  out.separator = false;
  PutBytes(out, "; ", 2);
}

// A genre number of any length, or -1; one past the list is as unknown.
int GenreNumber(const char* s, std::size_t n) {
  if (n == 0) return -1;
  int value = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (s[k] < '0' || s[k] > '9') return -1;
    if (value <= 999) value = value * 10 + (s[k] - '0');
  }
  return value;
}

// The name of a genre reference: a number, "RX" or "CR"; null for an
// unknown number or anything else.
const char* GenreReference(const char* s, std::size_t n) {
  if (n == 2 && std::memcmp(s, "RX", 2) == 0) return "Remix";
  if (n == 2 && std::memcmp(s, "CR", 2) == 0) return "Cover";
  const int number = GenreNumber(s, n);
  return number >= 0 ? GenreName(static_cast<unsigned>(number)) : nullptr;
}

bool IsReference(const char* s, std::size_t n) {
  return GenreNumber(s, n) >= 0 ||
         (n == 2 && (std::memcmp(s, "RX", 2) == 0 || std::memcmp(s, "CR", 2) == 0));
}

// The genres of one value, each as a value of its own: "17", "RX" and "CR"
// by name; "(17)", "(17)(18)" and "(17)Rock" as the names of the
// references, then the text after them unless it is one of those names;
// "((text" as "(text"; plain text as it is. An unknown number is no genre.
void PutGenre(TextOut& out, const char* s) {
  const std::size_t length = std::strlen(s);
  if (GenreNumber(s, length) >= 0 || IsReference(s, length)) {
    const char* name = GenreReference(s, length);
    if (name != nullptr) {
      NextValue(out);
      PutUtf8(out, name);
    }
    return;
  }
  constexpr int kMostReferences = 16;
  const char* names[kMostReferences];
  int count = 0;
  const char* p = s;
  while (*p == '(') {
    const char* close = std::strchr(p + 1, ')');
    if (close == nullptr) break;
    const auto n = static_cast<std::size_t>(close - (p + 1));
    if (!IsReference(p + 1, n)) break;  // not a reference: text
    const char* name = GenreReference(p + 1, n);
    if (name != nullptr && count < kMostReferences) names[count++] = name;
    p = close + 1;
  }
  for (int k = 0; k < count; ++k) {
    NextValue(out);
    PutUtf8(out, names[k]);
  }
  if (p[0] == '(' && p[1] == '(') ++p;
  if (*p == 0) return;
  for (int k = 0; k < count; ++k) {
    if (std::strcmp(names[k], p) == 0) return;
  }
  NextValue(out);
  PutUtf8(out, p);
}

// The frames of one tag written into `tags`: only into empty fields, except
// that TDRC's year replaces one this tag's TYER gave.
struct FrameContext {
  PlayerTags& tags;
  std::unique_ptr<std::uint8_t[]>& buffer;  // kMaxBody bytes, made when first needed
  bool yearFromTyer;
  int version;  // 2, 3 or 4
  // Frame headers and small bodies past what the source holds, read a
  // chunk at a time: the frames after a picture cost one read, not two
  // each.
  std::unique_ptr<std::uint8_t[]> chunk;  // kChunkSize bytes, made when first needed
  std::uint64_t chunkStart = 0;
  std::size_t chunkLength = 0;
};

constexpr std::size_t kChunkSize = 4096;

// The `n` bytes at `pos` (before `end`), held by the source or read into
// the chunk; null when they are more than a chunk, not there, or no memory
// could be had.
const std::uint8_t* Near(const ByteSource& source, FrameContext& c, std::uint64_t pos,
                         std::size_t n, std::uint64_t end) {
  if (const std::uint8_t* held = Lend(source, pos, n); held != nullptr) return held;
  if (c.chunk && pos >= c.chunkStart && Within(c.chunkLength, pos - c.chunkStart, n)) {
    return c.chunk.get() + (pos - c.chunkStart);
  }
  if (n > kChunkSize || pos > end || end - pos < n) return nullptr;
  if (!c.chunk) c.chunk.reset(new (std::nothrow) std::uint8_t[kChunkSize]);
  if (!c.chunk) return nullptr;
  const std::size_t length =
      end - pos < kChunkSize ? static_cast<std::size_t>(end - pos) : kChunkSize;
  c.chunkLength = 0;
  if (!ReadAt(source, pos, c.chunk.get(), length)) return nullptr;
  c.chunkStart = pos;
  c.chunkLength = length;
  return c.chunk.get();
}

// Decodes the text of a text frame, or of a comment after its header, into
// `field`: its values with "; " between them, empty ones too; a genre's
// each resolved, empty ones left out. Before ID3v2.4, where values had no
// terminators, the terminators at the end are none; in 2.4 the last ends
// the last value.
void PutFrameText(FrameContext& c, Field field, std::uint8_t encoding, const std::uint8_t* p,
                  std::size_t n) {
  const std::size_t width = IsWide(encoding) ? 2 : 1;
  if (c.version < 4) {
    while (n >= width && n % width == 0 && p[n - 1] == 0 && p[n - width] == 0) n -= width;
  }
  char value[kPlayerTextSize];
  char* dest = Destination(c.tags, field);
  if (field == Field::kDate) {
    TextOut first = StartText(value);
    PutValue(first, encoding, p, ValueEnd(encoding, p, n, 0));
    for (int k = 0; k < 4; ++k) {
      if (value[k] < '0' || value[k] > '9') return;
    }
    TextOut out = StartText(dest);
    PutBytes(out, value, 4);
    c.yearFromTyer = false;
    return;
  }
  TextOut out = StartText(dest);
  for (std::size_t at = 0; at < n;) {
    const std::size_t end = ValueEnd(encoding, p, n, at);
    if (field == Field::kGenre) {
      TextOut one = StartText(value);
      PutValue(one, encoding, p + at, end - at);
      if (value[0] != 0) PutGenre(out, value);
    } else {
      if (at > 0) PutSeparator(out);
      PutValue(out, encoding, p + at, end - at);
    }
    at = end + width;
  }
  if (field == Field::kYear && dest[0] != 0) c.yearFromTyer = true;
}

// A COMM or COM body: encoding, language (3), description, text. Only a
// comment without a description is taken.
void PutComment(FrameContext& c, const std::uint8_t* p, std::size_t n) {
  if (n < 4) return;
  const std::uint8_t encoding = p[0];
  const std::size_t end = ValueEnd(encoding, p, n, 4);
  char description[kPlayerTextSize];
  TextOut out = StartText(description);
  PutValue(out, encoding, p + 4, end - 4);
  if (description[0] != 0 || encoding > 3) return;
  const std::size_t text = end + (IsWide(encoding) ? 2 : 1);
  if (text >= n) return;
  PutFrameText(c, Field::kComment, encoding, p + text, n - text);
}

// Drops the zero byte after each 0xFF in place; the new length.
std::size_t UndoUnsync(std::uint8_t* p, std::size_t n) {
  std::size_t j = 0;
  for (std::size_t i = 0; i < n; ++i) {
    p[j++] = p[i];
    if (p[i] == 0xFF && i + 1 < n && p[i + 1] == 0) ++i;
  }
  return j;
}

bool IsFrameIdByte(std::uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9'); }

const FrameRule* FindRule(const std::uint8_t* id, int version) {
  for (const FrameRule& rule : kFrameRules) {
    if (version == 2 ? std::memcmp(id, rule.shortId, 3) == 0 : std::memcmp(id, rule.id, 4) == 0)
      return &rule;
  }
  return nullptr;
}

// Walks the frames in [pos, end) of `source`, one header at a time, reading
// the bodies of the frames taken only. False only when no memory could be had.
bool ReadFrames(const ByteSource& source, std::uint64_t pos, std::uint64_t end, int version,
                bool allUnsync, FrameContext& c) {
  const std::uint64_t headerSize = version == 2 ? 6 : 10;
  const std::size_t idSize = version == 2 ? 3 : 4;
  if (end > source.size) end = source.size;
  while (pos <= end && end - pos >= headerSize) {
    const std::uint8_t* h = Near(source, c, pos, static_cast<std::size_t>(headerSize), end);
    if (h == nullptr) return true;
    if (h[0] == 0) return true;  // padding
    for (std::size_t k = 0; k < idSize; ++k) {
      if (!IsFrameIdByte(h[k])) return true;
    }
    const std::uint32_t size = version == 2 ? (std::uint32_t{h[3]} << 16) |
                                                  (std::uint32_t{h[4]} << 8) | std::uint32_t{h[5]}
                               : version == 3 ? ReadBigEndian32(h + 4)
                                              : DecodeSyncsafeInt(h + 4);
    const std::uint16_t flags = version == 2 ? 0 : ReadBigEndian16(h + 8);
    const FrameRule* rule = FindRule(h, version);
    pos += headerSize;
    if (size > end - pos) return true;
    const std::uint64_t bodyAt = pos;
    pos += size;

    const bool skipped = version == 3   ? (flags & (kV3Compressed | kV3Encrypted)) != 0
                         : version == 4 ? (flags & (kV4Compressed | kV4Encrypted)) != 0
                                        : false;
    if (rule != nullptr && rule->field == Field::kPicture) c.tags.coverArt = true;
    if (skipped) {
      ++c.tags.skippedFrames;
      continue;
    }
    if (rule == nullptr || rule->field == Field::kPicture) continue;
    const char* dest = Destination(c.tags, rule->field);
    if (dest[0] != 0 && !(rule->field == Field::kDate && c.yearFromTyer)) continue;

    // Grouping byte and data length indicator before the body.
    std::uint32_t extra = 0;
    if (version == 3 && (flags & kV3Grouped) != 0) extra = 1;
    if (version == 4)
      extra = ((flags & kV4Grouped) != 0 ? 1 : 0) + ((flags & kV4DataLength) != 0 ? 4 : 0);
    if (extra >= size) continue;
    const std::uint32_t stored = size - extra;
    const std::size_t n = stored < kMaxBody ? stored : kMaxBody;
    const bool unsync = version == 4 && (allUnsync || (flags & kV4Unsync) != 0);
    const std::uint8_t* body = Near(source, c, bodyAt + extra, n, end);
    std::size_t length = n;
    if (body == nullptr || unsync) {
      if (!c.buffer) c.buffer.reset(new (std::nothrow) std::uint8_t[kMaxBody]);
      if (!c.buffer) return false;
      if (body != nullptr) {
        std::memcpy(c.buffer.get(), body, n);
      } else if (!ReadAt(source, bodyAt + extra, c.buffer.get(), n)) {
        return true;
      }
      if (unsync) length = UndoUnsync(c.buffer.get(), n);
      body = c.buffer.get();
    }
    if (rule->field == Field::kComment) {
      PutComment(c, body, length);
    } else if (length > 0 && body[0] <= 3) {
      PutFrameText(c, rule->field, body[0], body + 1, length - 1);
    }
  }
  return true;
}

// The tag whose header is at `at`; `length` gets its length with the footer,
// 0 when there is none. False only when no memory could be had.
bool ReadTagAt(const ByteSource& source, std::uint64_t at, bool appended, PlayerTags& tags,
               std::unique_ptr<std::uint8_t[]>& buffer, std::uint64_t& length) {
  length = 0;
  std::uint8_t h[kHeaderSize];
  if (!Within(source.size, at, kHeaderSize) || !ReadAt(source, at, h, sizeof h) ||
      !IsWellFormedId3v2Header(h, "ID3")) {
    return true;
  }
  const int version = h[3];
  if (appended && version != 4) return true;
  const std::uint8_t flags = h[5];
  const std::uint32_t tagSize = DecodeSyncsafeInt(h + 6);
  length = kHeaderSize + tagSize + (version == 4 && (flags & kTagFooter) != 0 ? kFooterSize : 0);
  tags.tagVersions |= appended       ? kId3v24Appended
                      : version == 2 ? kId3v22
                      : version == 3 ? kId3v23
                                     : kId3v24;
  if (version == 2 && (flags & kTagExtended) != 0) return true;  // compressed

  FrameContext c{tags, buffer, false, version, nullptr};
  const std::uint64_t held = source.size - (at + kHeaderSize);
  std::uint64_t end = at + kHeaderSize + (tagSize < held ? tagSize : held);
  std::uint64_t pos = at + kHeaderSize;
  ByteSource whole = source;
  std::unique_ptr<std::uint8_t[]> image;
  if (version < 4 && (flags & kTagUnsync) != 0) {
    // Frame sizes count the bytes after undoing: the whole tag is read.
    const std::uint64_t stored = end - pos;
    if (stored > kMaxWholeTag) return true;
    const auto n = static_cast<std::size_t>(stored);
    image.reset(new (std::nothrow) std::uint8_t[n > 0 ? n : 1]);
    if (!image) return false;
    if (!ReadAt(source, pos, image.get(), n)) return true;
    whole = MemorySource(image.get(), UndoUnsync(image.get(), n));
    pos = 0;
    end = whole.size;
  }
  if ((flags & kTagExtended) != 0) {
    std::uint8_t s[4];
    if (!Within(end, pos, sizeof s) || !ReadAt(whole, pos, s, sizeof s)) return true;
    if (version == 3) {
      pos += sizeof s + std::uint64_t{ReadBigEndian32(s)};
    } else {
      const std::uint32_t extended = DecodeSyncsafeInt(s);
      if (extended < 6) return true;
      pos += extended;
    }
  }
  return ReadFrames(whole, pos, end, version, version == 4 && (flags & kTagUnsync) != 0, c);
}

bool IsAsciiSpace(std::uint8_t b) { return b == ' ' || (b >= '\t' && b <= '\r'); }

// Latin-1 text of at most `width` bytes, to its first zero, without the
// spaces (and tabs and line breaks) around it.
void PutId3v1Text(char* dest, const std::uint8_t* p, std::size_t width) {
  if (dest[0] != 0) return;
  std::size_t n = 0;
  while (n < width && p[n] != 0) ++n;
  while (n > 0 && IsAsciiSpace(p[n - 1])) --n;
  std::size_t from = 0;
  while (from < n && IsAsciiSpace(p[from])) ++from;
  TextOut out = StartText(dest);
  for (std::size_t k = from; k < n; ++k) PutCodePoint(out, p[k]);
}

// The ID3v1 tag in `raw`, into the fields still empty.
void MergeId3v1(const std::uint8_t* raw, PlayerTags& tags) {
  const bool v11 = raw[125] == 0 && raw[126] != 0;
  tags.tagVersions |= v11 ? kId3v11 : kId3v1;
  PutId3v1Text(tags.title, raw + 3, 30);
  PutId3v1Text(tags.artist, raw + 33, 30);
  PutId3v1Text(tags.album, raw + 63, 30);
  PutId3v1Text(tags.year, raw + 93, 4);
  PutId3v1Text(tags.comment, raw + 97, v11 ? 28 : 30);
  if (v11 && tags.track[0] == 0) {
    char digits[4] = {};
    unsigned track = raw[126];
    int k = 3;
    do {
      digits[--k] = static_cast<char>('0' + track % 10);
      track /= 10;
    } while (track > 0);
    TextOut out = StartText(tags.track);
    PutUtf8(out, digits + k);
  }
  const char* genre = GenreName(raw[127]);
  if (genre != nullptr && tags.genre[0] == 0) {
    TextOut out = StartText(tags.genre);
    PutUtf8(out, genre);
  }
}

}  // namespace

const char* GenreName(unsigned index) {
  return index < kGenreNames.size() ? kGenreNames[index] : nullptr;
}

bool ReadPlayerTags(const ByteSource& source, PlayerTags& tags) {
  std::memset(&tags, 0, sizeof tags);
  std::unique_ptr<std::uint8_t[]> buffer;
  std::uint64_t startLength = 0;
  if (!ReadTagAt(source, 0, false, tags, buffer, startLength)) return false;

  // The end: an ID3v1 tag last, an ID3v2.4 tag with its footer before it.
  std::uint64_t end = source.size;
  std::uint8_t v1[kId3v1Size];
  const bool hasV1 = source.size >= kId3v1Size &&
                     ReadAt(source, source.size - kId3v1Size, v1, sizeof v1) &&
                     std::memcmp(v1, "TAG", 3) == 0;
  if (hasV1) end -= kId3v1Size;
  std::uint8_t footer[kFooterSize];
  if (end >= kHeaderSize + kFooterSize &&
      ReadAt(source, end - kFooterSize, footer, sizeof footer) &&
      IsWellFormedId3v2Header(footer, "3DI") && footer[3] == 4) {
    const std::uint64_t length = kHeaderSize + DecodeSyncsafeInt(footer + 6) + kFooterSize;
    // Not the tag at the start again.
    if (length <= end && end - length >= startLength) {
      std::uint64_t appendedLength = 0;
      if (!ReadTagAt(source, end - length, true, tags, buffer, appendedLength)) return false;
    }
  }
  if (hasV1) MergeId3v1(v1, tags);
  return true;
}

}  // namespace tolvanex
