// Tags as players show them: ID3v2.2, 2.3 and 2.4 at the start of a file,
// an ID3v2.4 tag appended at its end and ID3v1, merged field by field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/byte_source.h"

namespace tolvanex {

// Bytes of UTF-8 text, zero-terminated; longer text is cut at a character boundary.
inline constexpr std::size_t kPlayerTextSize = 1024;

// A plain record; an empty field (first byte 0) is absent.
struct PlayerTags {
  char title[kPlayerTextSize];
  char artist[kPlayerTextSize];
  char album[kPlayerTextSize];
  char albumArtist[kPlayerTextSize];
  char year[kPlayerTextSize];
  char track[kPlayerTextSize];
  char disc[kPlayerTextSize];
  char genre[kPlayerTextSize];
  char comment[kPlayerTextSize];
  bool coverArt;                // an APIC or PIC frame
  std::uint32_t tagVersions;    // bits of PlayerTagVersion
  std::uint32_t skippedFrames;  // compressed or encrypted frames, skipped
};

enum PlayerTagVersion : std::uint32_t {
  kId3v22 = 1,
  kId3v23 = 2,
  kId3v24 = 4,
  kId3v24Appended = 8,  // found by its footer at the end
  kId3v1 = 16,
  kId3v11 = 32,
};

struct PlayerTagVersionWord {
  PlayerTagVersion bit;
  const char* word;
};

// The word for each bit of tagVersions, lowest bit first: the tags in the
// order they stand in a file. No word holds a space.
inline constexpr PlayerTagVersionWord kPlayerTagVersionWords[] = {
    {kId3v22, "ID3v2.2"}, {kId3v23, "ID3v2.3"},
    {kId3v24, "ID3v2.4"}, {kId3v24Appended, "ID3v2.4-appended"},
    {kId3v1, "ID3v1"},    {kId3v11, "ID3v1.1"},
};

// Reads the tags of `source` (the whole file) into `tags`, reset first. False
// only when no memory could be had; a file without tags gives true and empty
// fields.
bool ReadPlayerTags(const ByteSource& source, PlayerTags& tags);

// The ID3v1 genre list with its common extensions, 0..191; null otherwise.
const char* GenreName(unsigned index);

}  // namespace tolvanex
