// The whole analysis and the report over an arbitrary file image.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "analysis/stream_analysis.h"
#include "report/text_report.h"

namespace {

// N comes from the array itself, so the search stops at the field's end even when no zero is
// there.
template <std::size_t N>
bool Terminated(const char (&field)[N]) {
  return std::memchr(field, 0, N) != nullptr;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvanex;
  Mp3Analysis a;
  std::memset(&a, 0, sizeof a);
  const bool ok = AnalyzeMp3Source(MemorySource(data, size), a);

  // Required of a failed analysis too: size, flags and text fields must be in order before the
  // result is looked at.
  Check(a.fileSize == size);
  Check(a.hasId3v1 <= 1 && a.hasId3v2 <= 1 && a.isVbr <= 1);
  Check(Terminated(a.title) && Terminated(a.artist) && Terminated(a.album) && Terminated(a.year) &&
        Terminated(a.genre));
  if (!ok) return 0;
  Check(a.sampleRate > 0 && (a.channels == 1 || a.channels == 2));
  Check(0 < a.minBitrate && a.minBitrate <= a.averageBitrate && a.averageBitrate <= a.maxBitrate);
  Check(a.isVbr == (a.minBitrate != a.maxBitrate ? 1 : 0));
  Check(a.totalSamples == a.totalFrames * 1152);
  // Frames never exceed what the audio bytes could hold at 8 kbps.
  Check(a.totalFrames <= a.fileSize);

  // Static, so the buffer takes no stack and keeps the last run's bytes; only the first length of
  // them count.
  static char text[kReportCapacity];
  const std::size_t length = FormatReport(a, text);
  Check(length < kReportCapacity);
  // The test for length > 0 comes first because length - 1 would wrap at zero.
  Check(length > 0 && text[length - 1] == '\n');
  return 0;
}
