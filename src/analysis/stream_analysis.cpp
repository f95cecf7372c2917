#include "analysis/stream_analysis.h"

#include <cstring>

#include "analysis/frame_header.h"
#include "platform/file_stream.h"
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
  const std::uint64_t bitsPerSecondFactor = 8u * static_cast<std::uint64_t>(sampleRate);
  const std::uint64_t divisor = static_cast<std::uint64_t>(averageKbps) * 1000u * kSamplesPerFrame;
  // Split the dividend so that no product can overflow 64 bits.
  const std::uint64_t whole = audioBytes / divisor;
  const std::uint64_t rest = audioBytes % divisor;
  return whole * bitsPerSecondFactor + rest * bitsPerSecondFactor / divisor;
}

bool AnalyzeMp3Stream(std::FILE* file, Mp3Analysis& analysis) {
  std::uint64_t fileSize = 0;
  if (!SeekToEnd(file) || !TellPosition(file, fileSize) || !SeekTo(file, 0)) return false;
  analysis.fileSize = fileSize;

  // A taken ID3v2 tag moves the scan past itself; otherwise the scan starts
  // at offset 0, tag bytes included.
  std::uint64_t audioStart = 0;
  std::uint64_t id3v2TagSize = 0;
  std::uint8_t head[kId3v2HeaderSize];
  if (std::fread(head, 1, sizeof head, file) == sizeof head && std::memcmp(head, "ID3", 3) == 0 &&
      SeekTo(file, 0)) {
    Id3v2Header header{};
    if (ReadId3v2Tag(file, header,
                     {analysis.title, analysis.artist, analysis.album, analysis.year})) {
      analysis.hasId3v2 = 1;
      id3v2TagSize = header.tagSize;
      audioStart = kId3v2HeaderSize + id3v2TagSize;
    }
  }

  // ID3v1 text fills only the fields the ID3v2 tag left empty.
  Id3v1Tag id3v1{};
  if (ReadId3v1Tag(file, id3v1)) {
    analysis.hasId3v1 = 1;
    MergeId3v1Fields(id3v1, analysis);
  }

  ScanTally tally{};
  if (SeekTo(file, audioStart)) {
    std::uint8_t block[kScanBlockSize];
    std::uint64_t position = audioStart;
    // Only full blocks are examined, and none after the one in which the
    // hundredth header was accepted. The bound by size keeps endless
    // character devices from being read for ever.
    while (tally.acceptedHeaders < kHeaderSampleLimit && position <= fileSize &&
           fileSize - position >= kScanBlockSize &&
           std::fread(block, 1, kScanBlockSize, file) == kScanBlockSize) {
      ScanBlock(block, tally, analysis);
      position += kScanBlockSize;
    }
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

bool AnalyzeMp3File(const FileNameChar* name, const char* shownPath, Mp3Analysis& analysis) {
  std::strncpy(analysis.sourcePath, shownPath, kSourcePathSize - 1);
  analysis.sourcePath[kSourcePathSize - 1] = '\0';
  const FileHandle file(OpenForReading(name));
  if (!file) return false;
  return AnalyzeMp3Stream(file.get(), analysis);
}

}  // namespace tolvanex
