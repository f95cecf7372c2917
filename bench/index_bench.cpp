// What the old index's reader costs beside its writer, per record: a record
// written, read back (and checked against the writer) the short way and the
// long, checked as an update checks a record it may carry, and its input
// alone read; and where lines end, per megabyte.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "index/csv.h"
#include "index/index.h"
#include "index/json_lines.h"

namespace {

using tolvanex_cli::IndexFormat;
using tolvanex_cli::IndexRecord;

// A record of a report on a tagged LAME file, as most records of a library are.
IndexRecord Typical() {
  IndexRecord r;
  r.input = "/home/someone/Music/Some Artist/Some Album (2019)/07 - A Song Title.mp3";
  r.report = "/home/someone/reports/Some Artist/Some Album (2019)/07 - A Song Title.mp3.txt";
  r.ok = true;
  r.examined = true;
  r.fileSize = 7340032;
  r.modifiedSeconds = 1797883865;
  r.modifiedNanoseconds = 123456789;
  tolvanex::SampledFigures& a = r.figures;
  std::memset(&a, 0, sizeof a);
  a.fileSize = 7340032;
  a.hasId3v2 = true;
  std::strcpy(a.title, "A Song Title");
  std::strcpy(a.artist, "Some Artist");
  std::strcpy(a.album, "Some Album");
  std::strcpy(a.year, "2019");
  a.sampleRate = 44100;
  a.channels = 2;
  a.averageBitrate = 254;
  a.minBitrate = 128;
  a.maxBitrate = 320;
  a.isVbr = true;
  a.durationSeconds = 229.8776;
  a.totalFrames = 8796;
  a.totalSamples = 8796 * 1152;
  a.fileBitrateKbps = 255.41213;
  a.dataRateKBps = 31.178237;
  tolvanex::EncoderFigures& s = r.stream;
  s.found = true;
  s.header = "Xing";
  std::strcpy(s.encoder, "LAME3.100");
  s.bitrateMode = "VBR";
  s.streamFrames = 8795;
  s.streamSamples = 8795 * 1152 - 576 - 1200;
  s.streamDurationSeconds = static_cast<double>(s.streamSamples) / 44100.0;
  s.streamBitrate = 255.1234;
  s.durationExact = true;
  s.hasEncoderDelay = true;
  s.encoderDelay = 576;
  s.encoderPadding = 1200;
  s.examined = true;
  tolvanex::PlayerTagFigures& t = r.tags;
  t.examined = true;
  t.title = "A Song Title";
  t.artist = "Some Artist";
  t.album = "Some Album";
  t.albumArtist = "Some Artist";
  t.year = "2019";
  t.track = "7/12";
  t.genre = "Alt. Rock";
  t.coverArt = true;
  t.versions = 2;  // ID3v2.3
  return r;
}

void BM_WriteRecord(benchmark::State& state, IndexFormat format) {
  const IndexRecord record = Typical();
  std::string line;
  for (auto _ : state) {
    line.clear();
    tolvanex_cli::AppendIndexLine(line, format, record);
    benchmark::DoNotOptimize(line.data());
  }
}

void BM_ReadRecord(benchmark::State& state, IndexFormat format) {
  std::string line = tolvanex_cli::IndexLine(format, Typical());
  line.pop_back();  // the LF
  IndexRecord record;
  for (auto _ : state) {
    if (!tolvanex_cli::ReadIndexRecord(format, line, record)) state.SkipWithError("not read");
    benchmark::DoNotOptimize(record.fileSize);
  }
}

// The same line read the long way only: every string scanned for escapes,
// the record written again and compared; the floor the short way is held to.
void BM_ReadRecordWhole(benchmark::State& state) {
  std::string line = tolvanex_cli::IndexLine(IndexFormat::kJsonLines, Typical());
  line.pop_back();
  IndexRecord record;
  for (auto _ : state) {
    if (!tolvanex_cli::ReadJsonRecordWhole(line, record)) state.SkipWithError("not read");
    benchmark::DoNotOptimize(record.fileSize);
  }
}

// The check an update makes of a record it may carry: the whole line, and
// what decides the carrying kept.
void BM_CarryFacts(benchmark::State& state) {
  std::string line = tolvanex_cli::IndexLine(IndexFormat::kJsonLines, Typical());
  line.pop_back();
  tolvanex_cli::CarryFacts facts;
  tolvanex_cli::CarryRoom room;
  for (auto _ : state) {
    if (!tolvanex_cli::ReadJsonCarryFacts(line, facts, room)) state.SkipWithError("not read");
    benchmark::DoNotOptimize(facts.fileSize);
  }
}

// The same check over 256 records that differ where a library's tracks
// differ (path, size, time, tags, figures), one after another: no value is
// the last line's, as in a library of albums no two tracks are alike.
void BM_CarryFactsVaried(benchmark::State& state) {
  std::vector<std::string> lines;
  for (int k = 0; k < 256; ++k) {
    IndexRecord r = Typical();
    const std::string n = std::to_string(k);
    r.input += n;
    r.report = *r.report + n;
    r.fileSize += static_cast<std::uint64_t>(k) * 7919;
    r.modifiedSeconds += k * 86413;
    r.modifiedNanoseconds = static_cast<std::uint32_t>(k) * 3890911u;
    std::snprintf(r.figures.title, sizeof r.figures.title, "Track %d of the album", k);
    std::snprintf(r.figures.album, sizeof r.figures.album, "Album %d", k / 12);
    r.tags.title = r.figures.title;
    r.tags.album = r.figures.album;
    r.tags.track = std::to_string(k % 12 + 1) + "/12";
    r.figures.totalFrames += static_cast<std::uint64_t>(k) * 37;
    r.figures.durationSeconds = static_cast<double>(r.figures.totalFrames * 1152) / 44100.0;
    r.figures.fileBitrateKbps =
        static_cast<double>(r.fileSize) * 8 / 1000 / r.figures.durationSeconds;
    r.figures.dataRateKBps = r.figures.fileBitrateKbps / 8.0;
    r.figures.averageBitrate = static_cast<std::int32_t>(r.figures.fileBitrateKbps);
    r.stream.streamFrames = r.figures.totalFrames - 1;
    r.stream.streamSamples = r.stream.streamFrames * 1152 - 576 - 1200;
    r.stream.streamDurationSeconds = static_cast<double>(r.stream.streamSamples) / 44100.0;
    r.stream.streamBitrate = r.figures.fileBitrateKbps * 0.998;
    std::string line = tolvanex_cli::IndexLine(IndexFormat::kJsonLines, r);
    line.pop_back();
    lines.push_back(std::move(line));
  }
  tolvanex_cli::CarryFacts facts;
  tolvanex_cli::CarryRoom room;
  std::size_t k = 0;
  for (auto _ : state) {
    if (!tolvanex_cli::ReadJsonCarryFacts(lines[k], facts, room)) state.SkipWithError("not read");
    benchmark::DoNotOptimize(facts.fileSize);
    k = (k + 1) % lines.size();
  }
}

void BM_ReadInput(benchmark::State& state, IndexFormat format) {
  const std::string line = tolvanex_cli::IndexLine(format, Typical());
  std::string input;
  for (auto _ : state) {
    if (!tolvanex_cli::ReadRecordInput(format, line, input)) state.SkipWithError("not read");
    benchmark::DoNotOptimize(input.data());
  }
}

// Line ends over 16 MiB of records, in reads of 1 MiB.
void BM_LineEnds(benchmark::State& state, IndexFormat format) {
  const std::string line = tolvanex_cli::IndexLine(format, Typical());
  std::string text;
  while (text.size() < (16u << 20)) text += line;
  std::size_t lines = 0;
  for (auto _ : state) {
    tolvanex_cli::LineEnds ends(format);
    for (std::size_t at = 0; at < text.size(); at += 1 << 20) {
      std::string_view piece = std::string_view(text).substr(at, 1 << 20);
      for (std::size_t n = 0; (n = ends.Find(piece)) != std::string_view::npos;) {
        piece.remove_prefix(n);
        ++lines;
      }
    }
  }
  benchmark::DoNotOptimize(lines);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK_CAPTURE(BM_WriteRecord, jsonl, IndexFormat::kJsonLines);
BENCHMARK_CAPTURE(BM_ReadRecord, jsonl, IndexFormat::kJsonLines);
BENCHMARK(BM_ReadRecordWhole);
BENCHMARK(BM_CarryFacts);
BENCHMARK(BM_CarryFactsVaried);
BENCHMARK_CAPTURE(BM_ReadInput, jsonl, IndexFormat::kJsonLines);
BENCHMARK_CAPTURE(BM_LineEnds, jsonl, IndexFormat::kJsonLines);
BENCHMARK_CAPTURE(BM_WriteRecord, csv, IndexFormat::kCsv);
BENCHMARK_CAPTURE(BM_ReadRecord, csv, IndexFormat::kCsv);
BENCHMARK_CAPTURE(BM_ReadInput, csv, IndexFormat::kCsv);
BENCHMARK_CAPTURE(BM_LineEnds, csv, IndexFormat::kCsv);

}  // namespace

BENCHMARK_MAIN();
