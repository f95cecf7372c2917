// The stream figures over an arbitrary file image: on their own, and through
// the analysis, which they must leave as it is without them.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "analysis/full_scan.h"
#include "analysis/stream_analysis.h"
#include "analysis/stream_figures.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Compares field by field, not with memcmp, since padding and the bytes after the encoder's
// terminator may differ between equal records. A field added to StreamFigures goes unchecked until
// it is named here.
bool Same(const tolvanex::StreamFigures& a, const tolvanex::StreamFigures& b) {
  return a.hasFirstFrame == b.hasFirstFrame && a.firstFrameOffset == b.firstFrameOffset &&
         a.firstFrameLength == b.firstFrameLength && a.versionCode == b.versionCode &&
         a.layer == b.layer && a.sampleRate == b.sampleRate && a.channels == b.channels &&
         a.bitrateKbps == b.bitrateKbps && a.vbrHeader == b.vbrHeader &&
         a.hasHeaderFrames == b.hasHeaderFrames && a.headerFrames == b.headerFrames &&
         a.hasHeaderBytes == b.hasHeaderBytes && a.headerBytes == b.headerBytes &&
         a.hasLameTag == b.hasLameTag && std::strcmp(a.encoder, b.encoder) == 0 &&
         a.lameMethod == b.lameMethod && a.encoderDelay == b.encoderDelay &&
         a.encoderPadding == b.encoderPadding && a.streamFrames == b.streamFrames &&
         a.streamSamples == b.streamSamples && a.streamDurationSeconds == b.streamDurationSeconds &&
         a.streamBitrate == b.streamBitrate && a.bitrateMode == b.bitrateMode &&
         a.durationExact == b.durationExact && a.audioStart == b.audioStart &&
         a.audioEnd == b.audioEnd && a.parts == b.parts && a.problems == b.problems;
}

// What a reading of the headers must satisfy for any input of size bytes. The order matters: the
// terminator is proved before the encoder is read as a string, and the offsets before they are
// subtracted.
void CheckFigures(const tolvanex::StreamFigures& f, std::size_t size) {
  using namespace tolvanex;
  Check(std::memchr(f.encoder, 0, sizeof f.encoder) != nullptr);
  for (const char* p = f.encoder; *p != '\0'; ++p) Check(*p >= 0x20 && *p < 0x7F);
  const std::size_t text = std::strlen(f.encoder);
  Check(text == 0 || f.encoder[text - 1] != ' ');
  Check(f.audioStart <= f.audioEnd && f.audioEnd <= size);
  // kTrailingData is taken as the highest problem bit; a new one above it would abort here until
  // this bound is moved.
  Check(f.problems < (stream_problem::kTrailingData << 1));
  if (!f.hasFirstFrame) {
    // Without a stream, only the audio bounds and the kNoStream bit may differ from an empty
    // record.
    StreamFigures none{};
    none.audioStart = f.audioStart;
    none.audioEnd = f.audioEnd;
    none.problems = stream_problem::kNoStream;
    Check(Same(f, none));
    return;
  }
  Check((f.problems & stream_problem::kNoStream) == 0);
  Check(f.parts >= 1 && f.parts <= 64);
  Check(((f.problems & stream_problem::kConcatenated) != 0) == (f.parts > 1));
  // The first frame lies inside the audio.
  Check(f.firstFrameOffset >= f.audioStart && f.firstFrameOffset < f.audioEnd);
  // The difference cannot wrap, as the offset was just shown to lie before audioEnd.
  Check(f.firstFrameLength <= f.audioEnd - f.firstFrameOffset);
  Check(f.versionCode == 10 || f.versionCode == 20 || f.versionCode == 25);
  Check(f.layer >= 1 && f.layer <= 3);
  Check(f.channels == 1 || f.channels == 2);
  Check(f.sampleRate >= 8000 && f.sampleRate <= 48000 && f.bitrateKbps > 0);
  Check(f.firstFrameLength >= 20 && f.firstFrameLength <= kMaxFreeFrameLength + 4);
  // Xing, Info and VBRI headers belong to Layer III, and the LAME tag is an extension of the first
  // two.
  Check(f.vbrHeader == VbrHeaderKind::kNone || f.layer == 3);
  Check(!f.hasLameTag || f.vbrHeader == VbrHeaderKind::kXing ||
        f.vbrHeader == VbrHeaderKind::kInfo);
  // The LAME tag stores delay and padding in 12 bits each and the method in 4.
  Check(f.encoderDelay <= 0xFFF && f.encoderPadding <= 0xFFF && f.lameMethod <= 0xF);
  // Only counts the file bears out are exact; a stream cut short never is.
  if (f.durationExact) Check(f.hasHeaderFrames && f.hasHeaderBytes && f.headerFrames > 0);
  if ((f.problems & stream_problem::kTruncated) != 0) Check(!f.durationExact);
  // In a file of several parts the two counts may differ, so they are compared for a single part
  // only.
  if (f.durationExact && f.parts == 1) Check(f.streamFrames == f.headerFrames);
  // 1152 is the most samples a frame of any layer holds, and some hold 384 or 576, so this is a
  // bound and not an equality: 200 frames allow at most 230400.
  Check(f.streamSamples <= f.streamFrames * 1152);
  Check(std::isfinite(f.streamDurationSeconds) && f.streamDurationSeconds >= 0);
  Check(std::isfinite(f.streamBitrate) && f.streamBitrate >= 0);
  Check(f.vbrHeader != VbrHeaderKind::kNone || f.bitrateMode == BitrateMode::kUnknown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvanex;
  const ByteSource source = MemorySource(data, size);
  StreamFigures alone{};
  const bool found = ReadStreamFigures(source, alone);
  Check(found == alone.hasFirstFrame);
  CheckFigures(alone, size);

  // Every frame walked: counts the walk bears out, and nothing for no stream.
  StreamFigures walked = alone;
  // The walk refines a copy of the header figures, so that alone stays as it was for the
  // comparisons below.
  const bool scanned = FullScanStream(source, walked);
  Check(scanned == alone.hasFirstFrame);
  if (scanned) {
    // Any successful walk must be exact, even of a truncated stream, which CheckFigures forbids;
    // that is why walked is not passed to it.
    Check(walked.fullScan && walked.durationExact && walked.parts >= 1);
    Check((walked.problems & stream_problem::kNoStream) == 0);
    Check(((walked.problems & stream_problem::kConcatenated) != 0) == (walked.parts > 1));
    Check(walked.streamSamples <= walked.streamFrames * 1152);
    Check(std::isfinite(walked.streamDurationSeconds) && walked.streamDurationSeconds >= 0);
    Check(std::isfinite(walked.streamBitrate) && walked.streamBitrate >= 0);
    // What the headers found of the stream's start is the walk's too.
    Check(walked.firstFrameOffset == alone.firstFrameOffset && walked.audioEnd == alone.audioEnd &&
          walked.vbrHeader == alone.vbrHeader);
  } else {
    // A scan that finds no stream must leave the figures it was given untouched.
    Check(Same(walked, alone));
  }

  // Through the analysis: the same figures, and the same record and result
  // as without them.
  Mp3Analysis plain;
  Mp3Analysis withFigures;
  // memset and not just an initialiser, because the records are compared as raw bytes below and
  // their padding must match as well.
  std::memset(&plain, 0, sizeof plain);
  std::memset(&withFigures, 0, sizeof withFigures);
  StreamFigures hooked{};
  const bool plainOk = AnalyzeMp3Source(source, plain);
  // The pointer asks for the figures along the way; it must change neither the result nor a byte
  // of the record.
  Check(AnalyzeMp3Source(source, withFigures, &hooked) == plainOk);
  Check(std::memcmp(&plain, &withFigures, sizeof plain) == 0);
  // Reading the figures within the analysis must agree with ReadStreamFigures on the same source,
  // also when the analysis itself fails.
  Check(Same(hooked, alone));
  return 0;
}
