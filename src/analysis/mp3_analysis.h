// The record that carries one file's findings from the analysis to the report.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>

// The figures are IEEE 754 doubles with each step rounded to double, so that
// every target prints the same report; x87 extended precision would not.
static_assert(FLT_EVAL_METHOD == 0, "32-bit x86 builds need -msse2 -mfpmath=sse");

namespace tolvanex {

inline constexpr std::size_t kSourcePathSize = 256;
inline constexpr std::size_t kTagTextSize = 128;  // title, artist, album
inline constexpr std::size_t kYearSize = 5;
inline constexpr std::size_t kGenreSize = 4;  // up to three digits

// The samples of every frame, as the duration and the report count them.
inline constexpr std::uint32_t kSamplesPerFrame = 1152;

// A plain record, zero-filled by its owner before the analysis writes it.
// An empty text field (first byte zero) means "not set".
struct Mp3Analysis {
  char sourcePath[kSourcePathSize];
  std::uint64_t fileSize;
  std::uint64_t totalFrames;
  std::uint64_t totalSamples;
  double durationSeconds;
  std::int32_t averageBitrate;  // kbps
  std::int32_t maxBitrate;      // kbps
  std::int32_t minBitrate;      // kbps
  std::int32_t sampleRate;      // Hz
  std::int32_t channels;
  std::uint8_t isVbr;
  std::uint8_t hasId3v1;
  std::uint8_t hasId3v2;
  char title[kTagTextSize];
  char artist[kTagTextSize];
  char album[kTagTextSize];
  char year[kYearSize];
  char genre[kGenreSize];
};

}  // namespace tolvanex
