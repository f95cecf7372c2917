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
  const MemoryFile file(image);
  Analysis out{};
  out.ok = tolvanex::AnalyzeMp3Stream(file.get(), out.a);
  return out;
}

}  // namespace fixture
