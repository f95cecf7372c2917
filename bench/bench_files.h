// The MP3 files the benchmarks run on, made once per run in a temporary folder.
#pragma once

#include <string>

struct BenchFiles {
  std::string source;  // "lame" or "synthesized"
  std::string cbr;     // about 4 minutes at 128 kbps
  std::string vbr;     // about 4 minutes, variable bit rate
  std::string small;   // the first 1 MB of the CBR stream
  std::string large;   // the CBR stream repeated to 1 GB (TOLVANEX_BENCH_LARGE_MB)
  std::string tagged;  // the CBR file behind a 2 KiB ID3v2 tag and before an ID3v1 tag
  std::string report;  // where reports are written
  std::string floorReport;
};

// Makes the files on first use; removes them when the program ends.
const BenchFiles& Files();
