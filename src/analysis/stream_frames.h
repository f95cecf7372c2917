// The frames of a stream, as the stream figures and the full scan both find
// them: what a stream's frames share, where frames that follow each other
// start, and what the encoder wrote in the first frame of a part.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "analysis/frame_header.h"
#include "analysis/stream_figures.h"

namespace tolvanex {
namespace stream_frames {

inline constexpr std::uint32_t kHeaderSize = 4;
// Layer III side information, by [MPEG-2 or 2.5][single channel].
inline constexpr std::array<std::array<std::uint32_t, 2>, 2> kSideInfoSize{{{32, 17}, {17, 9}}};

// Frames in a row that make a stream (fewer where they run to its end).
inline constexpr std::uint32_t kRunFrames = 4;

// The LAME tag's VBR methods: 1 CBR, 2 ABR, 3 to 6 VBR, 8 two-pass CBR,
// 9 two-pass ABR; the others say nothing.
inline constexpr std::array<BitrateMode, 16> kLameMethodMode{
    BitrateMode::kUnknown, BitrateMode::kCbr,     BitrateMode::kAbr,     BitrateMode::kVbr,
    BitrateMode::kVbr,     BitrateMode::kVbr,     BitrateMode::kVbr,     BitrateMode::kUnknown,
    BitrateMode::kCbr,     BitrateMode::kAbr,     BitrateMode::kUnknown, BitrateMode::kUnknown,
    BitrateMode::kUnknown, BitrateMode::kUnknown, BitrateMode::kUnknown, BitrateMode::kUnknown,
};

// What every frame of one stream shares, and how long each is. A
// free-format stream (bit-rate index 0) has one length, the distance
// between its first two headers, give or take the padding slot.
struct Shape {
  FrameHeaderInfo info;
  bool free;
  std::uint8_t freeByte1;       // the second header byte every frame repeats
  std::uint8_t freeByte2;       // the third, less its padding and private bits
  std::uint32_t freeSlots;      // unpadded slots of a free-format frame
  std::uint32_t largestLength;  // the longest frame the stream can hold, padded
};

// Whether a stream starts somewhere: yes, no, or not to be told from the
// bytes held, which end too soon. The answer never depends on how many
// bytes a source happens to hold.
enum class Verdict : std::uint8_t { kNo, kYes, kNeedMore };

// What the encoder wrote in the first frame of one part of the stream.
struct PartHeader {
  VbrHeaderKind kind;
  bool hasFrames;
  std::uint32_t frames;
  bool hasBytes;
  std::uint32_t bytes;
  const std::uint8_t* toc;  // the Xing table of contents, 100 bytes, or null
  // The VBRI table of contents: entries of `entryBytes` bytes each, each
  // the bytes of `framesPerEntry` frames over `scale`.
  const std::uint8_t* vbriToc;
  std::uint32_t vbriEntries, vbriScale, vbriEntryBytes, vbriFramesPerEntry;
  bool hasLameTag;
  char encoder[kEncoderTextSize];
  std::uint8_t lameMethod;
  std::uint16_t encoderDelay;
  std::uint16_t encoderPadding;
};

// The length of the frame whose header is at `p`, when it is one of the
// stream `shape`; 0 otherwise.
std::uint32_t LengthInStream(const std::uint8_t* p, const Shape& shape);

// The stream whose first header is at bytes[at] (`n` held; the audio ends
// at `end`, counted from bytes[0]), when frames of it follow each other far
// enough to be one.
Verdict StreamAt(const std::uint8_t* bytes, std::size_t n, std::size_t at, std::uint64_t end,
                 Shape& shape);

// The first position below `search` in `bytes` where a stream starts;
// kNeedMore where one may start that the bytes held cannot tell.
Verdict FindStream(const std::uint8_t* bytes, std::size_t n, std::size_t search, std::uint64_t end,
                   std::size_t& at, Shape& shape);

// An Xing/Info or VBRI frame in the Layer III frame `frame` of `length` bytes.
void ReadVbrHeader(const std::uint8_t* frame, std::uint32_t length, const FrameHeaderInfo& info,
                   PartHeader& h);

// An ID3v2 tag's length, header to footer, where its ten bytes are one;
// 0 otherwise.
std::uint64_t Id3v2TagLength(const std::uint8_t* p, std::size_t n);

bool AllZero(const std::uint8_t* bytes, std::size_t n);

}  // namespace stream_frames
}  // namespace tolvanex
