#include "tags/id3v2.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "tags/tag_bytes.h"

namespace tolvanex {
namespace {

// The tag header: "ID3", major version, revision, flags, syncsafe size.
constexpr std::size_t kVersionAt = 3;
constexpr std::size_t kRevisionAt = 4;
constexpr std::size_t kFlagsAt = 5;
constexpr std::size_t kSizeAt = 6;
constexpr std::uint8_t kFooterFlag = 0x10;  // v2.4: a 10-byte footer ends the tag
constexpr std::uint64_t kFooterSize = 10;

enum class Field { kTitle, kArtist, kAlbum, kYear };

struct TextFrameRule {
  char id[4];
  std::uint32_t maxText;  // longer texts leave the field as it is
  Field field;
};

constexpr std::array<TextFrameRule, 4> kTextFrames{{
    {{'T', 'I', 'T', '2'}, 126, Field::kTitle},
    {{'T', 'P', 'E', '1'}, 126, Field::kArtist},
    {{'T', 'A', 'L', 'B'}, 126, Field::kAlbum},
    {{'T', 'Y', 'E', 'R'}, 4, Field::kYear},
}};

char* Destination(const Id3v2TextFields& fields, Field field) {
  switch (field) {
    case Field::kTitle:
      return fields.title;
    case Field::kArtist:
      return fields.artist;
    case Field::kAlbum:
      return fields.album;
    case Field::kYear:
      return fields.year;
  }
  return nullptr;
}

// Frame layout: identifier (4), size (4, plain big-endian), flags (2), text
// encoding byte (1), text.
constexpr std::uint32_t kFrameHeaderSize = 10;
constexpr std::uint32_t kFrameSizeOffset = 4;
constexpr std::uint32_t kTextOffset = 11;

void CopyFrameAt(const std::uint8_t* data, std::uint32_t size, std::uint32_t i,
                 const Id3v2TextFields& fields) {
  for (const TextFrameRule& rule : kTextFrames) {
    if (std::memcmp(data + i, rule.id, 4) != 0) continue;
    const std::uint32_t frameSize = ReadBigEndian32(data + i + kFrameSizeOffset);
    if (frameSize == 0) return;  // no encoding byte, no text
    const std::uint32_t textLength = frameSize - 1;
    if (textLength > rule.maxText) return;
    // A text that runs past the tag is cut at its end.
    CopyTagText(Destination(fields, rule.field), data + i + kTextOffset, size - (i + kTextOffset),
                textLength);
    return;
  }
}

}  // namespace

void CopyId3v2TextFrames(const std::uint8_t* data, std::uint32_t size,
                         const Id3v2TextFields& fields) {
  if (size <= kFrameHeaderSize) return;
  // Every position below size - 10 is tried, inside other frames' bodies
  // too; only positions holding a 'T' can start one of the identifiers.
  const std::uint32_t end = size - kFrameHeaderSize;
  std::uint32_t i = 0;
  while (i < end) {
    const void* t = std::memchr(data + i, 'T', end - i);
    if (t == nullptr) break;
    i = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(t) - data);
    CopyFrameAt(data, size, i, fields);
    ++i;
  }
}

bool IsWellFormedId3v2Header(const std::uint8_t* ten, const char (&magic)[4]) {
  if (std::memcmp(ten, magic, 3) != 0 || ten[kVersionAt] < 2 || ten[kVersionAt] > 4 ||
      ten[kRevisionAt] == 0xFF) {
    return false;
  }
  for (std::size_t k = kSizeAt; k < kId3v2HeaderSize; ++k) {
    if ((ten[k] & 0x80u) != 0) return false;
  }
  return true;
}

Id3v2Header DecodeId3v2Header(const std::uint8_t* head) {
  return {static_cast<std::int8_t>(head[kVersionAt]), static_cast<std::int8_t>(head[kRevisionAt]),
          head[kFlagsAt], DecodeSyncsafeInt(head + kSizeAt)};
}

std::uint64_t Id3v2TagEnd(const Id3v2Header& header) {
  const bool footer = header.majorVersion == 4 && (header.flags & kFooterFlag) != 0;
  return kId3v2HeaderSize + std::uint64_t{header.tagSize} + (footer ? kFooterSize : 0);
}

bool ReadId3v2Tag(const ByteSource& source, Id3v2Header& header, const Id3v2TextFields& fields) {
  std::uint8_t raw[kId3v2HeaderSize];
  if (!ReadAt(source, 0, raw, sizeof raw) || !IsId3v2Header(raw)) {
    return false;
  }
  header = DecodeId3v2Header(raw);
  if (header.tagSize > kMaxId3v2TagSize) return false;
  if (header.tagSize == 0) return true;  // an empty tag: nothing to read
  // A tag that runs past the input is refused before anything is allocated.
  if (!Within(source.size, kId3v2HeaderSize, header.tagSize)) return false;

  // A tag the source already holds is searched where it lies; any other is
  // read into a tag image of its own.
  if (const std::uint8_t* held = Lend(source, kId3v2HeaderSize, header.tagSize)) {
    CopyId3v2TextFrames(held, header.tagSize, fields);
    return true;
  }
  const std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[header.tagSize]);
  if (!data || !ReadAt(source, kId3v2HeaderSize, data.get(), header.tagSize)) return false;
  CopyId3v2TextFrames(data.get(), header.tagSize, fields);
  return true;
}

}  // namespace tolvanex
