// Benchmarks of the decoder, the block scan, the analysis and the whole call,
// beside the I/O floor: the system calls a call cannot avoid.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "analysis/frame_header.h"
#include "analysis/stream_analysis.h"
#include "bench_files.h"
#include "count_new.h"
#include "mp3_fixture.h"
#include "report/text_report.h"
#include "tags/id3v2.h"
#include "tags/tag_bytes.h"
#include "tolvanex/tolvanex.h"

namespace {

using tolvanex::kScanBlockSize;

// The library's console lines go to /dev/null while a benchmark runs.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

fixture::PathString Wide(const std::string& path) { return fixture::PathText(path); }

// The byte ranges the analysis reads: the ID3v2 header (and tag), the last
// 128 bytes, then whole blocks until the one with the hundredth header.
struct ReadPlan {
  std::uint64_t headBytes;
  std::uint64_t audioStart;
  std::uint64_t fileSize;
  std::uint64_t blocks;
};

ReadPlan PlanFor(const std::string& path) {
  const fixture::Bytes bytes = fixture::ReadBytes(path);
  ReadPlan plan{10, 0, bytes.size(), 0};
  if (bytes.size() >= 10 && std::memcmp(bytes.data(), "ID3", 3) == 0) {
    const std::uint32_t size = tolvanex::DecodeSyncsafeInt(bytes.data() + 6);
    if (size <= tolvanex::kMaxId3v2TagSize && 10 + size <= bytes.size()) {
      plan.headBytes = 10 + 10 + size;  // the analysis looks at the header, then reads the tag
      plan.audioStart = 10 + size;
    }
  }
  tolvanex::ScanTally tally{};
  tolvanex::Mp3Analysis scratch{};
  for (std::uint64_t at = plan.audioStart;
       tally.acceptedHeaders < tolvanex::kHeaderSampleLimit && bytes.size() - at >= kScanBlockSize;
       at += kScanBlockSize) {
    tolvanex::ScanBlock(bytes.data() + at, tally, scratch);
    ++plan.blocks;
  }
  return plan;
}

void BM_DecodeFrameHeader(benchmark::State& state) {
  const std::uint8_t headers[][4] = {{0xFF, 0xFB, 0x90, 0x64},
                                     {0xFF, 0xF3, 0x48, 0xC4},
                                     {0xFF, 0xFB, 0x9C, 0x64},
                                     {0xFF, 0xFD, 0xE0, 0x00}};
  tolvanex::FrameHeaderInfo info{};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tolvanex::DecodeFrameHeader(headers[i++ & 3], info));
    benchmark::DoNotOptimize(info);
  }
}
BENCHMARK(BM_DecodeFrameHeader);

// One block from the middle of the encoded CBR file.
std::vector<std::uint8_t> AudioBlock() {
  const fixture::Bytes bytes = fixture::ReadBytes(Files().cbr);
  const std::size_t at = (bytes.size() / 2) & ~(kScanBlockSize - 1);
  return std::vector<std::uint8_t>(
      bytes.begin() + static_cast<std::ptrdiff_t>(at),
      bytes.begin() + static_cast<std::ptrdiff_t>(at + kScanBlockSize));
}

void BM_ScanBlock(benchmark::State& state) {
  const std::vector<std::uint8_t> block = AudioBlock();
  for (auto _ : state) {
    tolvanex::ScanTally tally{};
    tolvanex::Mp3Analysis analysis{};
    tolvanex::ScanBlock(block.data(), tally, analysis);
    benchmark::DoNotOptimize(tally);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kScanBlockSize));
}
BENCHMARK(BM_ScanBlock);

// The same block read from the page cache with one pread.
void BM_ReadBlockFromPageCache(benchmark::State& state) {
  const int fd = open(Files().cbr.c_str(), O_RDONLY);
  std::uint8_t block[kScanBlockSize];
  const off_t at =
      static_cast<off_t>((fixture::ReadBytes(Files().cbr).size() / 2) & ~(kScanBlockSize - 1));
  for (auto _ : state) benchmark::DoNotOptimize(pread(fd, block, sizeof block, at));
  close(fd);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kScanBlockSize));
}
BENCHMARK(BM_ReadBlockFromPageCache);

void BM_AnalyzeMp3File(benchmark::State& state, const std::string* path) {
  for (auto _ : state) {
    tolvanex::Mp3Analysis analysis;
    std::memset(&analysis, 0, sizeof analysis);
    benchmark::DoNotOptimize(tolvanex::AnalyzeMp3File(path->c_str(), path->c_str(), analysis));
  }
}

void BM_Mp3ReportAI(benchmark::State& state, const std::string* path) {
  const fixture::PathString input = Wide(*path);
  const fixture::PathString report = Wide(Files().report);
  QuietStdout quiet;
  for (auto _ : state) {
    if (Mp3ReportAI(input.c_str(), report.c_str()) != kSuccessCode)
      state.SkipWithError("call failed");
  }
}

// The floor: open the input, read exactly the bytes the analysis reads, close
// it, and truncate and write an existing report-sized file, as the call does.
void BM_Floor(benchmark::State& state, const std::string* path) {
  const ReadPlan plan = PlanFor(*path);
  std::vector<std::uint8_t> buffer(plan.headBytes > kScanBlockSize ? plan.headBytes
                                                                   : kScanBlockSize);
  const std::string reportText(1600, 'r');
  fixture::WriteBytes(Files().floorReport, fixture::Bytes(1600, 'r'));
  for (auto _ : state) {
    const int fd = open(path->c_str(), O_RDONLY);
    benchmark::DoNotOptimize(pread(fd, buffer.data(), plan.headBytes, 0));
    benchmark::DoNotOptimize(
        pread(fd, buffer.data(), 128, static_cast<off_t>(plan.fileSize - 128)));
    for (std::uint64_t b = 0; b < plan.blocks; ++b) {
      benchmark::DoNotOptimize(pread(fd, buffer.data(), kScanBlockSize,
                                     static_cast<off_t>(plan.audioStart + b * kScanBlockSize)));
    }
    close(fd);
    const int out = open(Files().floorReport.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(write(out, reportText.data(), reportText.size()));
    close(out);
  }
  state.counters["blocks"] = static_cast<double>(plan.blocks);
}

// The raw floor: the system calls a call cannot do without, each once. The
// probe's open and close; open, fstat, one pread per range the analysis
// reads (the ID3v2 header and tag, the blocks, the last 128 bytes; an
// untagged file's first 10 bytes are in its first block), close;
// open with create and truncate, one write of a report-sized buffer, close;
// one write of the three console lines.
void BM_RawFloor(benchmark::State& state, const std::string* path) {
  const ReadPlan plan = PlanFor(*path);
  std::vector<std::uint8_t> buffer(
      std::max<std::uint64_t>(plan.headBytes, plan.blocks * kScanBlockSize));
  const std::string reportText(1600, 'r');
  const std::string lines = "Analyzing MP3 file: " + *path +
                            "\nWriting report to: " + Files().floorReport +
                            "\nReport generated successfully!\n";
  const int console = open("/dev/null", O_WRONLY);
  for (auto _ : state) {
    close(open(path->c_str(), O_RDONLY));
    const int fd = open(path->c_str(), O_RDONLY);
    struct stat info {};
    fstat(fd, &info);
    // An untagged file's first block holds its first 10 bytes.
    if (plan.audioStart > 0 || plan.blocks == 0) {
      benchmark::DoNotOptimize(
          pread(fd, buffer.data(), plan.audioStart > 0 ? plan.audioStart : 10, 0));
    }
    benchmark::DoNotOptimize(pread(fd, buffer.data(), plan.blocks * kScanBlockSize,
                                   static_cast<off_t>(plan.audioStart)));
    benchmark::DoNotOptimize(
        pread(fd, buffer.data(), 128, static_cast<off_t>(plan.fileSize - 128)));
    close(fd);
    const int out = open(Files().floorReport.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(write(out, reportText.data(), reportText.size()));
    close(out);
    benchmark::DoNotOptimize(write(console, lines.data(), lines.size()));
  }
  close(console);
  state.counters["blocks"] = static_cast<double>(plan.blocks);
}

const std::string* Path(std::string BenchFiles::*member) {
  return &(const_cast<BenchFiles&>(Files()).*member);
}

// Keeps each run's time per iteration, for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  std::map<std::string, double> nanoseconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // A single run, or the mean of repetitions.
      const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
      if ((run.run_type == Run::RT_Iteration || mean) && !run.error_occurred) {
        nanoseconds[run.run_name.str()] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void PrintRatio(const RatioReporter& r, const char* what, const std::string& a,
                const std::string& b, const char* target) {
  const auto x = r.nanoseconds.find(a);
  const auto y = r.nanoseconds.find(b);
  if (x == r.nanoseconds.end() || y == r.nanoseconds.end() || y->second <= 0) return;
  std::printf("%-44s %8.0f ns / %8.0f ns = %5.2f   (target %s)\n", what, x->second, y->second,
              x->second / y->second, target);
}

long NewCallsDuring(const std::string& path) {
  const fixture::PathString input = Wide(path);
  const fixture::PathString report = Wide(Files().report);
  QuietStdout quiet;
  Mp3ReportAI(input.c_str(), report.c_str());  // warm
  const long before = NewCalls();
  Mp3ReportAI(input.c_str(), report.c_str());
  return NewCalls() - before;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const BenchFiles& files = Files();
  std::printf("test files: %s\n", files.source.c_str());

  benchmark::RegisterBenchmark("BM_AnalyzeMp3File/cbr_4min", BM_AnalyzeMp3File,
                               Path(&BenchFiles::cbr));
  benchmark::RegisterBenchmark("BM_AnalyzeMp3File/vbr_4min", BM_AnalyzeMp3File,
                               Path(&BenchFiles::vbr));
  benchmark::RegisterBenchmark("BM_AnalyzeMp3File/1MB", BM_AnalyzeMp3File,
                               Path(&BenchFiles::small));
  benchmark::RegisterBenchmark("BM_AnalyzeMp3File/1GB", BM_AnalyzeMp3File,
                               Path(&BenchFiles::large));
  for (auto [name, member] :
       {std::pair{"cbr_4min", &BenchFiles::cbr}, std::pair{"vbr_4min", &BenchFiles::vbr},
        std::pair{"tagged", &BenchFiles::tagged}}) {
    benchmark::RegisterBenchmark((std::string("BM_Mp3ReportAI/") + name).c_str(), BM_Mp3ReportAI,
                                 Path(member));
    benchmark::RegisterBenchmark((std::string("BM_Floor/") + name).c_str(), BM_Floor, Path(member));
    benchmark::RegisterBenchmark((std::string("BM_RawFloor/") + name).c_str(), BM_RawFloor,
                                 Path(member));
  }

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (const char* name : {"cbr_4min", "vbr_4min", "tagged"}) {
    PrintRatio(reporter, (std::string("end-to-end / floor, ") + name).c_str(),
               std::string("BM_Mp3ReportAI/") + name, std::string("BM_Floor/") + name, "<= 1.50");
  }
  for (const char* name : {"cbr_4min", "vbr_4min", "tagged"}) {
    PrintRatio(reporter, (std::string("end-to-end / raw floor, ") + name).c_str(),
               std::string("BM_Mp3ReportAI/") + name, std::string("BM_RawFloor/") + name,
               "<= 1.25");
  }
  PrintRatio(reporter, "block scan / page-cache read", "BM_ScanBlock", "BM_ReadBlockFromPageCache",
             "<= 1.00");
  PrintRatio(reporter, "analysis, 1 GB / 1 MB", "BM_AnalyzeMp3File/1GB", "BM_AnalyzeMp3File/1MB",
             "0.90 .. 1.10");
  // The read window is the call's one allocation; a tag it holds needs no other.
  std::printf(
      "operator new calls per call: untagged %ld, with an ID3v2 tag %ld   (target 1 and 1)\n",
      NewCallsDuring(files.cbr), NewCallsDuring(files.tagged));
  benchmark::Shutdown();
  return 0;
}
