// Stream analysis: tags, sampled frame headers, bit-rate statistics, duration.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/mp3_analysis.h"
#include "analysis/stream_figures.h"
#include "platform/byte_source.h"
#include "platform/file_name.h"
#include "platform/input_file.h"
#include "tags/player_tags.h"

namespace tolvanex {

inline constexpr std::size_t kScanBlockSize = 4096;
inline constexpr std::uint32_t kHeaderSampleLimit = 100;

// Running figures of one block scan.
struct ScanTally {
  std::uint32_t acceptedHeaders;
  std::uint32_t bitrateSum;
  std::uint32_t bitrateCount;
  bool seenFirstHeader;
};

// Fills the zero-filled `analysis` from the file opened by `name`, with
// `shownPath` as its source path. Returns true when at least one frame header
// was accepted; false also when the 48 KiB read window cannot be allocated.
// With `stream`, also decodes the stream figures into it, mostly from the
// bytes the analysis reads anyway; they change nothing in `analysis` or in
// the result, and are left reset when the window cannot be allocated.
bool AnalyzeMp3File(const FileNameChar* name, const char* shownPath, Mp3Analysis& analysis,
                    StreamFigures* stream = nullptr);

// The same analysis of a file opened by OpenInput; `sourcePath` is left to
// the caller. With `tags`, also reads the tags as players show them into
// it, through the same reads; they change nothing else either.
bool AnalyzeOpenInput(const InputFile& file, Mp3Analysis& analysis, StreamFigures* stream = nullptr,
                      PlayerTags* tags = nullptr);

// The same analysis over the bytes of `input`; `sourcePath` is left to the
// caller.
bool AnalyzeMp3Source(const ByteSource& input, Mp3Analysis& analysis,
                      StreamFigures* stream = nullptr, PlayerTags* tags = nullptr);

// Tries every position 0..4092 of `block` as a frame header and adds each
// accepted one to `tally` and to the bit-rate and format fields of `analysis`.
void ScanBlock(const std::uint8_t* block, ScanTally& tally, Mp3Analysis& analysis);

// Whole frames in `audioBytes` at the given mean bit rate and sample rate:
// floor(audioBytes * 8 * sampleRate / (averageKbps * 1000 * 1152)), exact.
std::uint64_t EstimateTotalFrames(std::uint64_t audioBytes, std::int32_t averageKbps,
                                  std::int32_t sampleRate);

}  // namespace tolvanex
