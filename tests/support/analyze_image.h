// Runs the stream analysis over a file image held in memory.
#pragma once

#include "analysis/stream_analysis.h"
#include "mp3_fixture.h"

namespace fixture {

struct Analysis {
  bool ok;
  tolvanex::Mp3Analysis a;
};

inline Analysis AnalyzeImage(const Bytes& image) {
  const tolvanex::ByteSource file = tolvanex::MemorySource(image.data(), image.size());
  Analysis out{};
  out.ok = tolvanex::AnalyzeMp3Source(file, out.a);
  return out;
}

}  // namespace fixture
