// The sequence of one call: convert the paths, probe the input, analyse it,
// write the report, and tell each step in a console line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/mp3_analysis.h"
#include "tolvanex/tolvanex.h"

namespace tolvanex {

// Where a call's console lines go. Each call of `write` gets one whole line,
// its "\n" included.
struct ConsoleSink {
  void (*write)(void* context, const char* text, std::size_t length);
  void* context;
};

// The whole call behind Mp3ReportAI, its lines written to `console`.
// Returns kSuccessCode or kFailureCode. May throw std::bad_alloc, and only
// for a path longer than 199 bytes. When `record` is given it receives the
// analysis record once the analysis has succeeded (the report may still fail).
std::int32_t ReportOnMp3(const TolvanexPathChar* mp3Path, const TolvanexPathChar* reportPath,
                         const ConsoleSink& console, Mp3Analysis* record = nullptr);

}  // namespace tolvanex
