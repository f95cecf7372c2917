// ID3v2 tag at the start of a file: its header and four text frames.
#pragma once

#include <cstdint>

#include "analysis/mp3_analysis.h"
#include "platform/byte_source.h"

namespace tolvanex {

// Largest tag body taken; a bigger tag is left to the frame scan.
inline constexpr std::uint32_t kMaxId3v2TagSize = 262144;
inline constexpr std::size_t kId3v2HeaderSize = 10;

// The first ten bytes of a file are an ID3v2 tag's header: "ID3" first.
constexpr bool IsId3v2Header(const std::uint8_t* head) {
  return head[0] == 'I' && head[1] == 'D' && head[2] == '3';
}

struct Id3v2Header {
  std::int8_t majorVersion;
  std::int8_t revision;
  std::uint8_t flags;
  std::uint32_t tagSize;  // bytes after the 10-byte header
};

// Ten bytes that are a tag's header ("ID3") or a v2.4 tag's footer ("3DI")
// as a tag found away from the file's start must be: `magic`, a major
// version of 2 to 4, a revision other than 0xFF, a syncsafe size.
bool IsWellFormedId3v2Header(const std::uint8_t* ten, const char (&magic)[4]);

// The header's fields, from ten bytes that hold one (IsId3v2Header):
// "ID3", major version, revision, flags, syncsafe size.
Id3v2Header DecodeId3v2Header(const std::uint8_t* head);

// Where the tag ends and the audio may start: after the header, the body
// and, for a v2.4 tag that says so, a 10-byte footer.
std::uint64_t Id3v2TagEnd(const Id3v2Header& header);

// The record fields the tag's text frames fill.
struct Id3v2TextFields {
  char (&title)[kTagTextSize];
  char (&artist)[kTagTextSize];
  char (&album)[kTagTextSize];
  char (&year)[kYearSize];
};

// Reads the tag at the start of `source`. True when the tag was taken:
// `header` is filled and the frames found are copied into `fields`; the
// audio data starts 10 + header.tagSize bytes in. False, with no field
// written, when the input is too short for the tag, without "ID3", or for a
// tag over kMaxId3v2TagSize.
bool ReadId3v2Tag(const ByteSource& source, Id3v2Header& header, const Id3v2TextFields& fields);

// Searches the tag body `data` of `size` bytes for TIT2, TPE1, TALB and TYER
// at every byte position and copies the text of each one that fits.
void CopyId3v2TextFrames(const std::uint8_t* data, std::uint32_t size,
                         const Id3v2TextFields& fields);

}  // namespace tolvanex
