// The full scan: every frame of a stream walked, from its first frame to
// the end of its audio, in large reads one after another.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/stream_figures.h"
#include "platform/byte_source.h"
#include "platform/input_file.h"

namespace tolvanex {

// The largest read of a full scan; each read is walked as soon as it is in.
inline constexpr std::size_t kFullScanRead = std::size_t{1} << 20;
// The smallest buffer a caller may lend: room to tell where a stream starts.
inline constexpr std::size_t kFullScanLeast = 64 * 1024;

// Walks every frame of the stream whose figures DecodeStreamFigures gave in
// `figures`, from its first frame to its audio's end, and replaces the
// derived figures with the frames' own: the frames, samples (less each
// part's delay and padding where its LAME tag gives them), duration, bit
// rate and mode of every part, and the problems only a walk finds (gaps
// between frames, a last frame cut short, parts no header told apart).
// The reads go into `buffer` where the caller lends one of `bufferSize`
// bytes (at least kFullScanLeast; a caller that scans many files saves a
// fresh allocation each time), else into one of kFullScanRead of its own.
// False, with `figures` as they were, where there is no stream, no buffer
// to be had, or a read fails.
bool FullScanStream(const ByteSource& source, StreamFigures& figures,
                    std::uint8_t* buffer = nullptr, std::size_t bufferSize = 0);

// The same over a file opened by OpenInput, read with the advice that
// suits a read from start to end.
bool FullScanOpenInput(const InputFile& file, StreamFigures& figures,
                       std::uint8_t* buffer = nullptr, std::size_t bufferSize = 0);

}  // namespace tolvanex
