// MPEG audio frame header decoding.
#pragma once

#include <cstdint>

namespace tolvanex {

struct FrameHeaderInfo {
  std::int32_t versionCode;  // 10 MPEG-1, 20 MPEG-2, 25 MPEG-2.5
  std::int32_t layer;        // 1, 2 or 3
  std::int32_t bitrateKbps;
  std::int32_t sampleRate;  // Hz
  std::int32_t channels;    // 1 or 2
};

// Decodes the four header bytes at `bytes`. Returns false for a reserved
// version or layer, a free-format or forbidden bit-rate index, or a reserved
// sample-rate index; `info` is then not to be used. Looks at nothing else.
bool DecodeFrameHeader(const std::uint8_t* bytes, FrameHeaderInfo& info);

}  // namespace tolvanex
