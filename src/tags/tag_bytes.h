// The ways tag and stream code read numbers and the one way it copies text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tolvanex {

// A plain 16-bit big-endian integer.
constexpr std::uint16_t ReadBigEndian16(const std::uint8_t* b) {
  return static_cast<std::uint16_t>((unsigned{b[0]} << 8) | unsigned{b[1]});
}

// A plain 32-bit big-endian integer.
constexpr std::uint32_t ReadBigEndian32(const std::uint8_t* b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
         std::uint32_t{b[3]};
}

// Four 7-bit groups, most significant first; the top bit of each byte is dropped.
constexpr std::uint32_t DecodeSyncsafeInt(const std::uint8_t* b) {
  return (std::uint32_t{b[0] & 0x7Fu} << 21) | (std::uint32_t{b[1] & 0x7Fu} << 14) |
         (std::uint32_t{b[2] & 0x7Fu} << 7) | std::uint32_t{b[3] & 0x7Fu};
}

// Copies at most `n` bytes of text into `dest`, stopping early at a zero byte
// or after the `available` bytes of `src`, and sets the rest of the `n` bytes
// to zero. Writes nothing beyond dest[n - 1].
inline void CopyTagText(char* dest, const std::uint8_t* src, std::size_t available, std::size_t n) {
  const std::size_t limit = available < n ? available : n;
  std::size_t k = 0;
  for (; k < limit && src[k] != 0; ++k) dest[k] = static_cast<char>(src[k]);
  std::memset(dest + k, 0, n - k);
}

}  // namespace tolvanex
