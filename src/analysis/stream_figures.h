// Stream figures: what the encoder wrote at the start of the stream (the
// first frame, an Xing/Info or VBRI frame, the LAME tag) and the length,
// bit rate and bit-rate mode that follow from it, as players read them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/byte_source.h"
#include "tags/id3v2.h"

namespace tolvanex {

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

  // Derived. Exact when a header gave the frame count (`durationExact`);
  // otherwise estimated from the audio bytes at the first frame's bit rate.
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

// Where the stream ends: the source's end less a 128-byte "TAG" ID3v1 tag.
std::uint64_t StreamEnd(const ByteSource& source);

// Decodes the figures of the stream in [start, end) of `source` into
// `figures`. The first frame is searched for in the 4 KiB from `start`, in
// bytes the source lends where it holds them, else in one read of at most
// kStreamFiguresRead bytes. True when a first frame was found. Never reads
// outside the source; false for any source it cannot make sense of.
bool DecodeStreamFigures(const ByteSource& source, std::uint64_t start, std::uint64_t end,
                         StreamFigures& figures);

// DecodeStreamFigures from StreamStart to StreamEnd.
bool ReadStreamFigures(const ByteSource& source, StreamFigures& figures);

// The largest read DecodeStreamFigures makes: the search range, a frame of
// the largest length (MPEG-2.5 Layer II at 160 kbps and 8 kHz, padded) and
// the next header.
inline constexpr std::uint32_t kFirstFrameSearch = 4096;
inline constexpr std::uint32_t kMaxFrameLength = 2881;
inline constexpr std::size_t kStreamFiguresRead = kFirstFrameSearch + kMaxFrameLength + 4;

// "Xing", "Info", "VBRI", or null for kNone.
const char* VbrHeaderName(VbrHeaderKind kind);
// "CBR", "ABR", "VBR" or "unknown".
const char* BitrateModeName(BitrateMode mode);

}  // namespace tolvanex
