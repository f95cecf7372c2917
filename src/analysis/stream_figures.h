// Stream figures: what the encoder wrote at the start of the stream (the
// first frame, an Xing/Info or VBRI frame, the LAME tag) and the length,
// bit rate and bit-rate mode that follow from it, as players read them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/byte_source.h"
#include "tags/id3v2.h"

namespace tolvanex {

// What is wrong with a stream, one bit each; the tool's door words them.
namespace stream_problem {
inline constexpr std::uint32_t kNoStream = 1u << 0;      // no run of frames that follow each other
inline constexpr std::uint32_t kLeadingJunk = 1u << 1;   // bytes other than zeros before the stream
inline constexpr std::uint32_t kConcatenated = 1u << 2;  // streams after the one counted
inline constexpr std::uint32_t kTruncated = 1u << 3;     // more bytes counted than present
inline constexpr std::uint32_t kTrailingData = 1u << 4;  // bytes other than zeros after the stream
inline constexpr std::uint32_t kGaps = 1u << 5;          // bytes between frames that are no frame
}  // namespace stream_problem

enum class VbrHeaderKind : std::uint8_t { kNone, kXing, kInfo, kVbri };
enum class BitrateMode : std::uint8_t { kUnknown, kCbr, kAbr, kVbr };

inline constexpr std::size_t kEncoderTextSize = 10;  // nine bytes and a terminator

// A plain record, reset by the decoder. A figure whose `has...` flag is false
// is unknown and its value zero; so is every figure when `hasFirstFrame` is
// false. Unknown modes and kinds are kUnknown and kNone.
struct StreamFigures {
  // The first frame: a header followed, at its frame's length, by another
  // of the same version, layer and sample rate.
  bool hasFirstFrame;
  std::uint64_t firstFrameOffset;
  std::uint32_t firstFrameLength;  // bytes
  std::int32_t versionCode;        // 10 MPEG-1, 20 MPEG-2, 25 MPEG-2.5
  std::int32_t layer;
  std::int32_t sampleRate;  // Hz
  std::int32_t channels;
  std::int32_t bitrateKbps;

  // An Xing/Info or VBRI frame in place of the first audio frame; its counts
  // are of the frames after it.
  VbrHeaderKind vbrHeader;
  bool hasHeaderFrames;
  std::uint32_t headerFrames;
  bool hasHeaderBytes;
  std::uint32_t headerBytes;

  // The LAME tag after the Xing fields (written by LAME and by ffmpeg).
  bool hasLameTag;
  char encoder[kEncoderTextSize];  // printable ASCII, zero-terminated
  std::uint8_t lameMethod;         // the VBR method nibble
  std::uint16_t encoderDelay;      // samples
  std::uint16_t encoderPadding;    // samples

  // What the file holds around the stream: the audio's extent (the file
  // less its tags at both ends), the streams found in it one after another,
  // and what is wrong (StreamProblem bits). Set whether or not a first
  // frame was found.
  std::uint64_t audioStart;
  std::uint64_t audioEnd;
  std::uint32_t parts;
  std::uint32_t problems;
  bool fullScan;  // every frame was walked: the derived figures below are counted

  // Derived, over every part. Exact when each part's header counted its
  // frames and its bytes agree with the file (`durationExact`); otherwise
  // estimated from the audio bytes at the mean frame size of the frames read.
  std::uint64_t streamFrames;
  std::uint64_t streamSamples;  // less delay and padding when the LAME tag gives them
  double streamDurationSeconds;
  double streamBitrate;  // kbps
  BitrateMode bitrateMode;
  bool durationExact;
};

// Where the stream starts after the ID3v2 tag whose first ten bytes are
// `head`: past its syncsafe size, whatever it is, and past a v2.4 footer;
// 0 when `head` does not start with "ID3".
std::uint64_t StreamStartAfterTag(const std::uint8_t (&head)[kId3v2HeaderSize]);

// The same from the first ten bytes of `source`; 0 when it has fewer.
std::uint64_t StreamStart(const ByteSource& source);

// Where the audio ends before `end`: less the tags that end there, each
// found by its own footer (APEv2, Lyrics3v2, an appended ID3v2.4 tag), none
// reaching before `start`.
std::uint64_t AudioEndBefore(const ByteSource& source, std::uint64_t start, std::uint64_t end);

// Where the stream ends: the source's end less a 128-byte "TAG" ID3v1 tag
// and the tags AudioEndBefore finds before it.
std::uint64_t StreamEnd(const ByteSource& source);

// Decodes the figures of the stream in [start, end) of `source` into
// `figures`: further ID3v2 tags at `start` are stepped over, and the first
// frame is searched for in the kFirstFrameSearch bytes after them, where
// frames that follow each other start. Its header's counts are checked
// against the bytes there are: more counted than present is a stream cut
// short, fewer leaves bytes that are looked at, where another stream may
// follow. Bytes the source lends are used where it holds them; otherwise a
// read of at most 16 KiB for each stream, and one of the whole search range
// where none starts in the first. True when a first frame was found; the
// extent and the problems are set either way. Never reads outside the
// source.
bool DecodeStreamFigures(const ByteSource& source, std::uint64_t start, std::uint64_t end,
                         StreamFigures& figures);

// DecodeStreamFigures from StreamStart to StreamEnd.
bool ReadStreamFigures(const ByteSource& source, StreamFigures& figures);

// How far past its tags a stream's first frame is searched for; the longest
// frame any header decodes to (MPEG-2.5 Layer II at 160 kbps and 8 kHz,
// padded); the free-format frames recognised.
inline constexpr std::uint32_t kFirstFrameSearch = 64 * 1024;
inline constexpr std::uint32_t kMaxFrameLength = 2881;
inline constexpr std::uint32_t kMinFreeFrameLength = 24;
inline constexpr std::uint32_t kMaxFreeFrameLength = 4096;

// "Xing", "Info", "VBRI", or null for kNone.
const char* VbrHeaderName(VbrHeaderKind kind);
// "CBR", "ABR", "VBR" or "unknown".
const char* BitrateModeName(BitrateMode mode);

}  // namespace tolvanex
