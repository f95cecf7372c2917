#include "analysis/stream_analysis.h"

#include <cstring>
#include <memory>
#include <new>

#include "analysis/frame_header.h"
#include "platform/input_file.h"
#include "tags/id3v1.h"
#include "tags/id3v2.h"

namespace tolvanex {
namespace {

void AcceptHeader(const FrameHeaderInfo& info, ScanTally& tally, Mp3Analysis& analysis) {
  if (!tally.seenFirstHeader) {
    analysis.sampleRate = info.sampleRate;
    analysis.channels = info.channels;
    tally.seenFirstHeader = true;
  }
  tally.bitrateSum += static_cast<std::uint32_t>(info.bitrateKbps);
  ++tally.bitrateCount;
  if (info.bitrateKbps > analysis.maxBitrate) analysis.maxBitrate = info.bitrateKbps;
  if (analysis.minBitrate == 0 || analysis.minBitrate > info.bitrateKbps) {
    analysis.minBitrate = info.bitrateKbps;
  }
  ++tally.acceptedHeaders;
}

// Bytes of the file that hold audio: the whole file less the tags taken.
std::uint64_t AudioBytes(const Mp3Analysis& analysis, std::uint64_t id3v2TagSize) {
  std::uint64_t tagBytes = 0;
  if (analysis.hasId3v2 != 0) tagBytes += id3v2TagSize + kId3v2HeaderSize;
  if (analysis.hasId3v1 != 0) tagBytes += kId3v1TagSize;
  return analysis.fileSize > tagBytes ? analysis.fileSize - tagBytes : 0;
}

// The input is read through one buffer of consecutive bytes, refilled a few
// blocks at a time, so that the header, the tag, the blocks and the last 128
// bytes take few reads. What is read ahead changes no result: only the
// blocks the scan reaches are scanned. Twelve blocks take the whole sample
// of a common 128 kbps file, tag and all, in one read. The window is on the
// heap, as the call's one buffer of any size: hosts call from small thread
// stacks. A tag it holds is searched in place, with no tag image of its own.
constexpr std::size_t kWindowBlocks = 12;
constexpr std::size_t kWindowSize = kWindowBlocks * kScanBlockSize;

// The end of the file is read once, for the ID3v1 tag and the footers of
// the tags that may lie before it.
constexpr std::size_t kTailSize = kId3v1TagSize + 32;

struct ReadWindow {
  const ByteSource* input;
  std::uint8_t* data;  // kWindowSize bytes
  std::uint64_t start;
  std::size_t length;  // data holds the input's bytes [start, start + length)
  std::uint8_t tail[kTailSize];
  std::uint64_t tailStart;
  std::size_t tailLength;  // tail holds [tailStart, tailStart + tailLength)
};

// The held bytes [offset, offset + n), or null when the window lacks some.
const std::uint8_t* Held(const ReadWindow& window, std::uint64_t offset, std::size_t n) {
  if (offset < window.start || !Within(window.length, offset - window.start, n)) return nullptr;
  return window.data + (offset - window.start);
}

const std::uint8_t* HeldAtEnd(const ReadWindow& window, std::uint64_t offset, std::size_t n) {
  if (offset < window.tailStart || !Within(window.tailLength, offset - window.tailStart, n)) {
    return nullptr;
  }
  return window.tail + (offset - window.tailStart);
}

bool Refill(ReadWindow& window, std::uint64_t offset, std::size_t n) {
  window.length = 0;
  if (!ReadAt(*window.input, offset, window.data, n)) return false;
  window.start = offset;
  window.length = n;
  return true;
}

const std::uint8_t* LendFromWindow(const ByteSource& self, std::uint64_t offset,
                                   std::size_t length) {
  const ReadWindow& window = *static_cast<const ReadWindow*>(self.context);
  const std::uint8_t* held = Held(window, offset, length);
  return held != nullptr ? held : HeldAtEnd(window, offset, length);
}

// The input seen through the window: held bytes are copied from it, the
// rest read from the input.
bool ReadThroughWindow(const ByteSource& self, std::uint64_t offset, void* buffer,
                       std::size_t length) {
  const ReadWindow& window = *static_cast<const ReadWindow*>(self.context);
  auto* out = static_cast<std::uint8_t*>(buffer);
  if (const std::uint8_t* end = HeldAtEnd(window, offset, length); end != nullptr) {
    std::memcpy(out, end, length);
    return true;
  }
  if (offset >= window.start && offset - window.start < window.length) {
    const std::size_t held = window.length - static_cast<std::size_t>(offset - window.start);
    const std::size_t n = length < held ? length : held;
    std::memcpy(out, window.data + (offset - window.start), n);
    out += n;
    offset += n;
    length -= n;
  }
  return length == 0 || ReadAt(*window.input, offset, out, length);
}

// How many blocks to read next: as many as the headers accepted so far say
// the hundredth needs, at least one, at most what the window and the input hold.
std::size_t BlocksToRead(const ScanTally& tally, std::uint64_t scanned, std::uint64_t blocksLeft) {
  std::uint64_t want = kWindowBlocks;
  if (tally.acceptedHeaders > 0) {
    const std::uint64_t needed = kHeaderSampleLimit - tally.acceptedHeaders;
    want = (needed * scanned + tally.acceptedHeaders - 1) / tally.acceptedHeaders;
  }
  if (want < 1) want = 1;
  if (want > kWindowBlocks) want = kWindowBlocks;
  if (want > blocksLeft) want = blocksLeft;
  return static_cast<std::size_t>(want);
}

}  // namespace

void ScanBlock(const std::uint8_t* block, ScanTally& tally, Mp3Analysis& analysis) {
  // A header needs four bytes, so positions 4093..4095 are never tried.
  const std::uint8_t* const end = block + (kScanBlockSize - 3);
  const std::uint8_t* p = block;
  while (p < end) {
    p = static_cast<const std::uint8_t*>(std::memchr(p, 0xFF, static_cast<std::size_t>(end - p)));
    if (p == nullptr) break;
    FrameHeaderInfo info;
    if (p[1] >= 0xE0 && DecodeFrameHeader(p, info)) AcceptHeader(info, tally, analysis);
    ++p;
  }
}

std::uint64_t EstimateTotalFrames(std::uint64_t audioBytes, std::int32_t averageKbps,
                                  std::int32_t sampleRate) {
  if (averageKbps <= 0 || sampleRate <= 0) return 0;
  return FramesInBytes(audioBytes, averageKbps, sampleRate, kSamplesPerFrame, false);
}

bool AnalyzeMp3Source(const ByteSource& input, Mp3Analysis& analysis, StreamFigures* stream,
                      PlayerTags* tags) {
  const std::uint64_t fileSize = input.size;
  analysis.fileSize = fileSize;
  if (stream != nullptr) *stream = StreamFigures{};

  // Without room for the window nothing can be read.
  const std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kWindowSize]);
  if (!buffer) {
    if (tags != nullptr) std::memset(tags, 0, sizeof *tags);
    return false;
  }
  // The first read takes the start of the file: the tag header, a small tag
  // and the first blocks.
  ReadWindow window{&input, buffer.get(), 0, 0, {}, 0, 0};
  Refill(window, 0, fileSize < kWindowSize ? static_cast<std::size_t>(fileSize) : kWindowSize);
  // The end of a file the window does not hold, in the one read the ID3v1
  // tag would take.
  if ((stream != nullptr || tags != nullptr) && fileSize > window.length) {
    const std::size_t n = fileSize - window.length < kTailSize
                              ? static_cast<std::size_t>(fileSize - window.length)
                              : kTailSize;
    if (ReadAt(input, fileSize - n, window.tail, n)) {
      window.tailStart = fileSize - n;
      window.tailLength = n;
    }
  }
  const ByteSource file{ReadThroughWindow, &window, fileSize, LendFromWindow};

  // A taken ID3v2 tag moves the scan past itself; otherwise the scan starts
  // at offset 0, tag bytes included. The tag stage tells whether there is one.
  std::uint64_t audioStart = 0;
  std::uint64_t id3v2TagSize = 0;
  Id3v2Header header{};
  if (ReadId3v2Tag(file, header,
                   {analysis.title, analysis.artist, analysis.album, analysis.year})) {
    analysis.hasId3v2 = 1;
    id3v2TagSize = header.tagSize;
    audioStart = kId3v2HeaderSize + id3v2TagSize;
  }

  // ID3v1 text fills only the fields the ID3v2 tag left empty.
  Id3v1Tag id3v1{};
  if (ReadId3v1Tag(file, id3v1)) {
    analysis.hasId3v1 = 1;
    MergeId3v1Fields(id3v1, analysis);
  }

  // The stream figures, while the window still holds the start of the file:
  // they start after the ID3v2 tag of any size, which the scan does not.
  if (stream != nullptr) {
    std::uint8_t head[kId3v2HeaderSize];
    const bool hasHead = ReadAt(file, 0, head, sizeof head);
    const std::uint64_t streamStart = hasHead ? StreamStartAfterTag(head) : 0;
    const std::uint64_t streamEnd = AudioEndBefore(
        file, streamStart, analysis.hasId3v1 != 0 ? fileSize - kId3v1TagSize : fileSize);
    DecodeStreamFigures(file, streamStart, streamEnd, *stream);
  }

  // The tags as players show them, from the same window and tail: a
  // tag's frames past the window cost a read of their headers.
  if (tags != nullptr) ReadPlayerTags(file, *tags);

  // Only full blocks are examined, and none after the one in which the
  // hundredth header was accepted.
  ScanTally tally{};
  std::uint64_t position = audioStart;
  std::uint64_t scanned = 0;
  while (tally.acceptedHeaders < kHeaderSampleLimit && Within(fileSize, position, kScanBlockSize)) {
    const std::uint8_t* block = Held(window, position, kScanBlockSize);
    if (block == nullptr) {
      const std::size_t blocks =
          BlocksToRead(tally, scanned, (fileSize - position) / kScanBlockSize);
      // Should the input end early, the blocks before its end still count.
      if (!Refill(window, position, blocks * kScanBlockSize) &&
          (blocks == 1 || !Refill(window, position, kScanBlockSize))) {
        break;
      }
      block = window.data;
    }
    ScanBlock(block, tally, analysis);
    position += kScanBlockSize;
    ++scanned;
  }
  if (tally.acceptedHeaders == 0) return false;

  analysis.averageBitrate = static_cast<std::int32_t>(tally.bitrateSum / tally.bitrateCount);
  analysis.isVbr = analysis.maxBitrate != analysis.minBitrate ? 1 : 0;

  analysis.totalFrames = EstimateTotalFrames(AudioBytes(analysis, id3v2TagSize),
                                             analysis.averageBitrate, analysis.sampleRate);
  analysis.totalSamples = analysis.totalFrames * kSamplesPerFrame;
  analysis.durationSeconds =
      static_cast<double>(analysis.totalSamples) / static_cast<double>(analysis.sampleRate);
  return true;
}

bool AnalyzeMp3File(const FileNameChar* name, const char* shownPath, Mp3Analysis& analysis,
                    StreamFigures* stream) {
  if (stream != nullptr) *stream = StreamFigures{};
  std::strncpy(analysis.sourcePath, shownPath, kSourcePathSize - 1);
  analysis.sourcePath[kSourcePathSize - 1] = '\0';
  InputHolder input;
  FileIdentity identity{};
  input.open = OpenInput(name, input.file, identity);
  return input.open && AnalyzeOpenInput(input.file, analysis, stream);
}

bool AnalyzeOpenInput(const InputFile& file, Mp3Analysis& analysis, StreamFigures* stream,
                      PlayerTags* tags) {
  if (stream != nullptr) *stream = StreamFigures{};
  ByteSource source{};
  if (!InputSource(file, source)) {
    if (tags != nullptr) std::memset(tags, 0, sizeof *tags);
    return false;
  }
  // The first read window and the ID3v1 tag are all that most files need.
  AdviseReads(file, kWindowSize, kId3v1TagSize);
  return AnalyzeMp3Source(source, analysis, stream, tags);
}

}  // namespace tolvanex
