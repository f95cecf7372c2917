#include "analysis/stream_figures.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "analysis/frame_header.h"
#include "tags/id3v1.h"
#include "tags/tag_bytes.h"

namespace tolvanex {
namespace {

// The longest frame any header decodes to, padded: what bounds the one read.
constexpr std::uint32_t LargestFrameLength() {
  std::uint32_t largest = 0;
  for (unsigned version : {0u, 2u, 3u}) {
    for (std::int32_t layer = 1; layer <= 3; ++layer) {
      for (std::uint16_t kbps :
           frame_header::kBitrateKbps[version == 3 ? 0 : 1][static_cast<unsigned>(layer) - 1]) {
        for (std::int32_t rate : frame_header::kSampleRateHz[version]) {
          const FrameHeaderInfo info{frame_header::kVersionCode[version], layer, kbps, rate, 2};
          const std::uint32_t length = FrameLength(info, 1);
          if (length > largest) largest = length;
        }
      }
    }
  }
  return largest;
}
static_assert(kMaxFrameLength == LargestFrameLength());

// Layer III side information, by [MPEG-2 or 2.5][single channel].
constexpr std::array<std::array<std::uint32_t, 2>, 2> kSideInfoSize{{{32, 17}, {17, 9}}};
constexpr std::uint32_t kHeaderSize = 4;
constexpr std::uint32_t kCrcSize = 2;

// Xing/Info: the tag, a flags word, then each field its flag says is there.
constexpr std::uint32_t kXingFlagsAt = 4;
constexpr std::uint32_t kXingFieldsAt = 8;
constexpr std::uint32_t kXingFramesFlag = 0x1;
constexpr std::uint32_t kXingBytesFlag = 0x2;
constexpr std::uint32_t kXingTocFlag = 0x4;
constexpr std::uint32_t kXingQualityFlag = 0x8;
constexpr std::uint32_t kXingTocSize = 100;

// VBRI, 32 bytes after the frame header: the tag, version, delay, quality,
// then the byte and frame counts.
constexpr std::uint32_t kVbriAt = kHeaderSize + 32;
constexpr std::uint32_t kVbriBytesAt = 10;
constexpr std::uint32_t kVbriFramesAt = 14;
constexpr std::uint32_t kVbriSize = 18;

// LAME tag, after the Xing fields: the encoder's nine bytes, the revision
// and VBR method, and at 21 the 12-bit delay and 12-bit padding; the bytes
// between and after (gain, flags, lengths, CRCs) are not read.
constexpr std::uint32_t kLameEncoderSize = 9;
constexpr std::uint32_t kLameMethodAt = 9;
constexpr std::uint32_t kLameDelayAt = 21;
constexpr std::uint32_t kLamePaddingAt = 22;
constexpr std::uint32_t kLameReadSize = 24;

// Encoders whose tag has the LAME layout: LAME (3.99 alphas wrote "L3.99"),
// and ffmpeg's muxer, which writes its libavcodec or libavformat version.
constexpr std::array<const char*, 4> kLameTagEncoders{"LAME", "L3.99", "Lavc", "Lavf"};

// The LAME tag's VBR methods: 1 CBR, 2 ABR, 3 to 6 VBR, 8 two-pass CBR,
// 9 two-pass ABR; the others say nothing.
constexpr std::array<BitrateMode, 16> kLameMethodMode{
    BitrateMode::kUnknown, BitrateMode::kCbr,     BitrateMode::kAbr,     BitrateMode::kVbr,
    BitrateMode::kVbr,     BitrateMode::kVbr,     BitrateMode::kVbr,     BitrateMode::kUnknown,
    BitrateMode::kCbr,     BitrateMode::kAbr,     BitrateMode::kUnknown, BitrateMode::kUnknown,
    BitrateMode::kUnknown, BitrateMode::kUnknown, BitrateMode::kUnknown, BitrateMode::kUnknown,
};

bool SameStream(const FrameHeaderInfo& a, const FrameHeaderInfo& b) {
  return a.versionCode == b.versionCode && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

// The first position below kFirstFrameSearch in `bytes` whose frame is
// followed by a header of the same stream. `n` bytes are there.
bool FindFirstFrame(const std::uint8_t* bytes, std::size_t n, std::size_t& at,
                    std::uint32_t& length, FrameHeaderInfo& info) {
  const std::size_t last = n < kFirstFrameSearch ? n : kFirstFrameSearch;
  for (std::size_t i = 0; i < last; ++i) {
    const void* sync = std::memchr(bytes + i, 0xFF, last - i);
    if (sync == nullptr) return false;
    i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(sync) - bytes);
    if (n - i < kHeaderSize) return false;
    if (!DecodeFrameHeader(bytes + i, info)) continue;
    length = FrameLength(info, frame_header::PaddingBit(bytes + i));
    if (n - i < length || n - i - length < kHeaderSize) continue;
    FrameHeaderInfo next{};
    if (DecodeFrameHeader(bytes + i + length, next) && SameStream(info, next)) {
      at = i;
      return true;
    }
  }
  return false;
}

bool StartsWith(const std::uint8_t* bytes, std::size_t n, const char* text) {
  const std::size_t length = std::strlen(text);
  return length <= n && std::memcmp(bytes, text, length) == 0;
}

// The LAME tag at `tag`, `n` bytes of the frame left.
void ReadLameTag(const std::uint8_t* tag, std::uint32_t n, StreamFigures& figures) {
  if (n < kLameReadSize) return;
  bool known = false;
  for (const char* encoder : kLameTagEncoders) known = known || StartsWith(tag, n, encoder);
  if (!known) return;
  figures.hasLameTag = true;
  std::size_t k = 0;
  while (k < kLameEncoderSize && tag[k] >= 0x20 && tag[k] < 0x7F) {
    figures.encoder[k] = static_cast<char>(tag[k]);
    ++k;
  }
  figures.lameMethod = static_cast<std::uint8_t>(tag[kLameMethodAt] & 0x0Fu);
  figures.encoderDelay = static_cast<std::uint16_t>(ReadBigEndian16(tag + kLameDelayAt) >> 4);
  figures.encoderPadding =
      static_cast<std::uint16_t>(ReadBigEndian16(tag + kLamePaddingAt) & 0xFFFu);
}

// The Xing/Info fields at `xing`, `n` bytes of the frame left; a field or
// tag that would run past the frame is left unknown.
void ReadXing(const std::uint8_t* xing, std::uint32_t n, StreamFigures& figures) {
  figures.vbrHeader = xing[0] == 'X' ? VbrHeaderKind::kXing : VbrHeaderKind::kInfo;
  if (n < kXingFieldsAt) return;
  const std::uint32_t flags = ReadBigEndian32(xing + kXingFlagsAt);
  std::uint32_t at = kXingFieldsAt;
  if ((flags & kXingFramesFlag) != 0) {
    if (n - at < 4) return;
    figures.hasHeaderFrames = true;
    figures.headerFrames = ReadBigEndian32(xing + at);
    at += 4;
  }
  if ((flags & kXingBytesFlag) != 0) {
    if (n - at < 4) return;
    figures.hasHeaderBytes = true;
    figures.headerBytes = ReadBigEndian32(xing + at);
    at += 4;
  }
  if ((flags & kXingTocFlag) != 0) {
    if (n - at < kXingTocSize) return;
    at += kXingTocSize;
  }
  if ((flags & kXingQualityFlag) != 0) {
    if (n - at < 4) return;
    at += 4;
  }
  ReadLameTag(xing + at, n - at, figures);
}

// An Xing/Info or VBRI frame in the Layer III frame `frame` of `length` bytes.
// The Xing tag follows the side information, and the CRC when there is one;
// LAME writes it where it would be without the CRC, so both are looked at.
void ReadVbrHeader(const std::uint8_t* frame, std::uint32_t length, const FrameHeaderInfo& info,
                   StreamFigures& figures) {
  const std::uint32_t side =
      kSideInfoSize[info.versionCode == 10 ? 0 : 1][info.channels == 1 ? 1 : 0];
  const std::uint32_t plain = kHeaderSize + side;
  const std::uint32_t candidates[] = {frame_header::HasCrc(frame) ? plain + kCrcSize : plain,
                                      plain};
  for (const std::uint32_t at : candidates) {
    if (at > length || length - at < 4) continue;
    if (StartsWith(frame + at, 4, "Xing") || StartsWith(frame + at, 4, "Info")) {
      ReadXing(frame + at, length - at, figures);
      return;
    }
  }
  if (length < kVbriAt || length - kVbriAt < 4 || !StartsWith(frame + kVbriAt, 4, "VBRI")) return;
  figures.vbrHeader = VbrHeaderKind::kVbri;
  if (length - kVbriAt < kVbriSize) return;
  figures.hasHeaderBytes = true;
  figures.headerBytes = ReadBigEndian32(frame + kVbriAt + kVbriBytesAt);
  figures.hasHeaderFrames = true;
  figures.headerFrames = ReadBigEndian32(frame + kVbriAt + kVbriFramesAt);
}

void Derive(std::uint64_t end, StreamFigures& f) {
  const std::uint32_t samplesPerFrame = SamplesPerFrame(f.versionCode, f.layer);
  const std::uint64_t streamBytes = end - f.firstFrameOffset;
  // An Xing/Info or VBRI frame holds no audio.
  const std::uint64_t audioBytes =
      f.vbrHeader == VbrHeaderKind::kNone ? streamBytes : streamBytes - f.firstFrameLength;
  const double kbps = static_cast<double>(f.bitrateKbps);

  f.durationExact = f.hasHeaderFrames;
  f.streamFrames = f.hasHeaderFrames ? f.headerFrames
                                     : FramesInBytes(audioBytes, f.bitrateKbps, f.sampleRate,
                                                     samplesPerFrame, true);
  f.streamSamples = f.streamFrames * samplesPerFrame;
  if (f.hasLameTag) {
    const std::uint64_t trimmed = std::uint64_t{f.encoderDelay} + f.encoderPadding;
    f.streamSamples = f.streamSamples > trimmed ? f.streamSamples - trimmed : 0;
  }
  f.streamDurationSeconds =
      f.durationExact ? static_cast<double>(f.streamSamples) / static_cast<double>(f.sampleRate)
                      : static_cast<double>(audioBytes) * 8.0 / (kbps * 1000.0);
  // The mean over the stream where a header gives its length; the first
  // frame's, which is what an estimate assumes, otherwise.
  const double bytes = static_cast<double>(f.hasHeaderBytes ? f.headerBytes : streamBytes);
  f.streamBitrate = f.durationExact && f.streamDurationSeconds > 0
                        ? bytes * 8.0 / f.streamDurationSeconds / 1000.0
                        : kbps;

  f.bitrateMode = f.hasLameTag ? kLameMethodMode[f.lameMethod] : BitrateMode::kUnknown;
  if (f.bitrateMode == BitrateMode::kUnknown) {
    switch (f.vbrHeader) {
      case VbrHeaderKind::kXing:
      case VbrHeaderKind::kVbri:
        f.bitrateMode = BitrateMode::kVbr;
        break;
      case VbrHeaderKind::kInfo:
        f.bitrateMode = BitrateMode::kCbr;
        break;
      case VbrHeaderKind::kNone:
        break;
    }
  }
}

}  // namespace

std::uint64_t StreamStartAfterTag(const std::uint8_t (&head)[kId3v2HeaderSize]) {
  return IsId3v2Header(head) ? Id3v2TagEnd(DecodeId3v2Header(head)) : 0;
}

std::uint64_t StreamStart(const ByteSource& source) {
  std::uint8_t head[kId3v2HeaderSize];
  if (!ReadAt(source, 0, head, sizeof head)) return 0;
  return StreamStartAfterTag(head);
}

std::uint64_t StreamEnd(const ByteSource& source) {
  std::uint8_t tag[3];
  if (source.size >= kId3v1TagSize &&
      ReadAt(source, source.size - kId3v1TagSize, tag, sizeof tag) &&
      std::memcmp(tag, "TAG", 3) == 0) {
    return source.size - kId3v1TagSize;
  }
  return source.size;
}

bool DecodeStreamFigures(const ByteSource& source, std::uint64_t start, std::uint64_t end,
                         StreamFigures& figures) {
  figures = StreamFigures{};
  if (end > source.size) end = source.size;
  if (start >= end) return false;
  const std::size_t n =
      end - start < kStreamFiguresRead ? static_cast<std::size_t>(end - start) : kStreamFiguresRead;
  // The bytes where the source holds them, else one read of their own.
  std::unique_ptr<std::uint8_t[]> copy;
  const std::uint8_t* bytes = Lend(source, start, n);
  if (bytes == nullptr) {
    copy.reset(new (std::nothrow) std::uint8_t[n]);
    if (!copy || !ReadAt(source, start, copy.get(), n)) return false;
    bytes = copy.get();
  }

  std::size_t at = 0;
  std::uint32_t length = 0;
  FrameHeaderInfo info{};
  if (!FindFirstFrame(bytes, n, at, length, info)) return false;
  figures.hasFirstFrame = true;
  figures.firstFrameOffset = start + at;
  figures.firstFrameLength = length;
  figures.versionCode = info.versionCode;
  figures.layer = info.layer;
  figures.sampleRate = info.sampleRate;
  figures.channels = info.channels;
  figures.bitrateKbps = info.bitrateKbps;
  if (info.layer == 3) ReadVbrHeader(bytes + at, length, info, figures);
  Derive(end, figures);
  return true;
}

bool ReadStreamFigures(const ByteSource& source, StreamFigures& figures) {
  return DecodeStreamFigures(source, StreamStart(source), StreamEnd(source), figures);
}

const char* VbrHeaderName(VbrHeaderKind kind) {
  switch (kind) {
    case VbrHeaderKind::kXing:
      return "Xing";
    case VbrHeaderKind::kInfo:
      return "Info";
    case VbrHeaderKind::kVbri:
      return "VBRI";
    case VbrHeaderKind::kNone:
      break;
  }
  return nullptr;
}

const char* BitrateModeName(BitrateMode mode) {
  switch (mode) {
    case BitrateMode::kCbr:
      return "CBR";
    case BitrateMode::kAbr:
      return "ABR";
    case BitrateMode::kVbr:
      return "VBR";
    case BitrateMode::kUnknown:
      break;
  }
  return "unknown";
}

}  // namespace tolvanex
