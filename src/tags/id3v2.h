// ID3v2 tag at the start of a file: its header and four text frames.
#pragma once

#include <cstdint>
#include <cstdio>

#include "analysis/mp3_analysis.h"

namespace tolvanex {

// Largest tag body taken; a bigger tag is left to the frame scan.
inline constexpr std::uint32_t kMaxId3v2TagSize = 262144;
inline constexpr std::size_t kId3v2HeaderSize = 10;

struct Id3v2Header {
  std::int8_t majorVersion;
  std::int8_t revision;
  std::uint8_t flags;
  std::uint32_t tagSize;  // bytes after the 10-byte header
};

// The record fields the tag's text frames fill.
struct Id3v2TextFields {
  char (&title)[kTagTextSize];
  char (&artist)[kTagTextSize];
  char (&album)[kTagTextSize];
  char (&year)[kYearSize];
};

// Reads the tag from the current position, which must be the start of the
// file. True when the tag was taken: `header` is filled and the frames found
// are copied into `fields`. False, with no field written, on a short read,
// without "ID3", or for a tag over kMaxId3v2TagSize.
bool ReadId3v2Tag(std::FILE* file, Id3v2Header& header, const Id3v2TextFields& fields);

// Searches the tag body `data` of `size` bytes for TIT2, TPE1, TALB and TYER
// at every byte position and copies the text of each one that fits.
void CopyId3v2TextFrames(const std::uint8_t* data, std::uint32_t size, const Id3v2TextFields& fields);

}  // namespace tolvanex
