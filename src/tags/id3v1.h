// ID3v1 tag in the last 128 bytes of a file.
#pragma once

#include <cstdint>

#include "analysis/mp3_analysis.h"
#include "platform/byte_source.h"

namespace tolvanex {

inline constexpr std::size_t kId3v1TagSize = 128;

// The decoded tag; every text field is zero-terminated inside its width.
struct Id3v1Tag {
  char title[31];
  char artist[31];
  char album[31];
  char year[5];
  char comment[31];
  std::uint8_t genre;
};

// Reads the last 128 bytes of `source` into `tag`. False, with `tag` not to
// be used, when the input is shorter, the read fails or there is no "TAG".
bool ReadId3v1Tag(const ByteSource& source, Id3v1Tag& tag);

// Fills each empty title, artist, album and year field of `analysis` from
// `tag`, and an empty genre with the genre number in decimal.
void MergeId3v1Fields(const Id3v1Tag& tag, Mp3Analysis& analysis);

}  // namespace tolvanex
