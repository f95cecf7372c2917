// MPEG audio frame header decoding.
#pragma once

#include <array>
#include <cstdint>

namespace tolvanex {

struct FrameHeaderInfo {
  std::int32_t versionCode;  // 10 MPEG-1, 20 MPEG-2, 25 MPEG-2.5
  std::int32_t layer;        // 1, 2 or 3
  std::int32_t bitrateKbps;
  std::int32_t sampleRate;  // Hz
  std::int32_t channels;    // 1 or 2
};

// The tables and field extractors live here so that the block scan, which
// tries thousands of positions per call, decodes inline.
namespace frame_header {

using BitrateRow = std::array<std::uint16_t, 16>;

// kbps by [low-sampling-frequency][layer - 1][bit-rate index]; 0 marks the
// free-format and forbidden indices. MPEG-1 from ISO/IEC 11172-3, MPEG-2 and
// MPEG-2.5 from ISO/IEC 13818-3.
inline constexpr std::array<std::array<BitrateRow, 3>, 2> kBitrateKbps{{
    {{
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    }},
    {{
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    }},
}};

// Indexed by the two version bits: 00 MPEG-2.5, 01 reserved, 10 MPEG-2, 11 MPEG-1.
inline constexpr std::array<std::int32_t, 4> kVersionCode{25, 0, 20, 10};
inline constexpr std::array<std::array<std::int32_t, 3>, 4> kSampleRateHz{{
    {11025, 12000, 8000},
    {0, 0, 0},
    {22050, 24000, 16000},
    {44100, 48000, 32000},
}};

constexpr unsigned VersionBits(const std::uint8_t* h) { return (h[1] >> 3) & 3u; }
constexpr unsigned LayerBits(const std::uint8_t* h) { return (h[1] >> 1) & 3u; }
constexpr unsigned BitrateIndex(const std::uint8_t* h) { return h[2] >> 4; }
constexpr unsigned SampleRateIndex(const std::uint8_t* h) { return (h[2] >> 2) & 3u; }
constexpr bool IsSingleChannel(const std::uint8_t* h) { return (h[3] >> 6) == 3u; }
// A protection bit of zero means a 16-bit CRC follows the header.
constexpr bool HasCrc(const std::uint8_t* h) { return (h[1] & 1u) == 0; }
constexpr unsigned PaddingBit(const std::uint8_t* h) { return (h[2] >> 1) & 1u; }

}  // namespace frame_header

// Decodes the four header bytes at `bytes`. Returns false for a reserved
// version or layer, a free-format or forbidden bit-rate index, or a reserved
// sample-rate index; `info` is then not to be used. Looks at nothing else.
inline bool DecodeFrameHeader(const std::uint8_t* bytes, FrameHeaderInfo& info) {
  if (bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) return false;
  using namespace frame_header;
  const unsigned version = VersionBits(bytes);
  const unsigned layerBits = LayerBits(bytes);
  const unsigned rateIndex = SampleRateIndex(bytes);
  if (version == 1 || layerBits == 0 || rateIndex == 3) return false;

  info.versionCode = kVersionCode[version];
  info.layer = 4 - static_cast<std::int32_t>(layerBits);
  const unsigned lowSampling = version == 3 ? 0 : 1;
  info.bitrateKbps =
      kBitrateKbps[lowSampling][static_cast<unsigned>(info.layer) - 1][BitrateIndex(bytes)];
  if (info.bitrateKbps == 0) return false;
  info.sampleRate = kSampleRateHz[version][rateIndex];
  info.channels = IsSingleChannel(bytes) ? 1 : 2;
  return true;
}

// PCM samples one frame carries: 384 for Layer I, 1152 for Layer II and for
// MPEG-1 Layer III, 576 for MPEG-2 and MPEG-2.5 Layer III.
constexpr std::uint32_t SamplesPerFrame(std::int32_t versionCode, std::int32_t layer) {
  if (layer == 1) return 384;
  if (layer == 3 && versionCode != 10) return 576;
  return 1152;
}

// Bytes of the frame a decoded header starts, its padding bit included:
// Layer I counts in 4-byte slots, Layers II and III in bytes.
constexpr std::uint32_t FrameLength(const FrameHeaderInfo& info, unsigned paddingBit) {
  const std::uint32_t slot = info.layer == 1 ? 4 : 1;
  const std::uint32_t bytesPerSecond = static_cast<std::uint32_t>(info.bitrateKbps) * 1000u / 8u;
  const std::uint32_t slots = SamplesPerFrame(info.versionCode, info.layer) * bytesPerSecond /
                              (static_cast<std::uint32_t>(info.sampleRate) * slot);
  return (slots + paddingBit) * slot;
}

// Frames of `samplesPerFrame` samples in `bytes` at a constant `kbps` and
// `rate` (both above 0): bytes * 8 * rate / (kbps * 1000 * samplesPerFrame),
// rounded down, or to the nearest with `nearest`; split so that no product
// can overflow 64 bits.
constexpr std::uint64_t FramesInBytes(std::uint64_t bytes, std::int32_t kbps, std::int32_t rate,
                                      std::uint32_t samplesPerFrame, bool nearest) {
  const std::uint64_t factor = 8u * static_cast<std::uint64_t>(rate);
  const std::uint64_t divisor = static_cast<std::uint64_t>(kbps) * 1000u * samplesPerFrame;
  const std::uint64_t whole = bytes / divisor * factor;
  const std::uint64_t rest = bytes % divisor;
  return nearest ? whole + (2 * rest * factor + divisor) / (2 * divisor)
                 : whole + rest * factor / divisor;
}

}  // namespace tolvanex
