/*
 * Builds the benchmark inputs in a folder named after the process id and hands out their paths.
 * The first call to Files() does all the work inside a function-local static's initializer, and
 * later calls only return the same paths. A sweep is encoded with lame where that works, otherwise
 * both streams are synthesized from fixed seeds. The small, large and tagged files are then cut or
 * copied from the finished CBR file, so that one has to come first. The static's destructor
 * removes the folders at program exit.
 */
#include "bench_files.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "mp3_fixture.h"

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

constexpr int kSeconds = 240;

void WriteWav(const std::string& path) {
  // 16-bit stereo at 44.1 kHz: a slow sweep with some noise, so that the
  // encoder produces frames of varied content.
  constexpr std::uint32_t kRate = 44100;
  const std::uint32_t frames = kRate * kSeconds;
  // Four bytes per stereo frame: 44100 * 240 * 4 = 42336000. The RIFF size field adds the 36
  // header bytes that follow it.
  const std::uint32_t dataBytes = frames * 4;
  std::ofstream out(path, std::ios::binary);
  const auto put32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  const auto put16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  put32(36 + dataBytes);
  out.write("WAVEfmt ", 8);
  put32(16);
  put16(1);
  put16(2);
  put32(kRate);
  put32(kRate * 4);
  put16(4);
  put16(16);
  out.write("data", 4);
  put32(dataBytes);
  std::mt19937 noise(7);
  std::vector<std::int16_t> samples(2 * kRate);
  double phase = 0;
  for (std::uint32_t second = 0; second < kSeconds; ++second) {
    for (std::uint32_t i = 0; i < kRate; ++i) {
      // Phase accumulates across seconds, so the tone climbs from 200 Hz to 2590 Hz in 10 Hz steps
      // without a jump in the wave.
      phase += 2 * 3.14159265358979 * (200.0 + 10.0 * second) / kRate;
      const double n = static_cast<double>(noise() % 2001) - 1000.0;
      // The peak is 8000 + 1000 = 9000, so both the value and its negation fit in 16 bits.
      const auto v = static_cast<std::int16_t>(8000.0 * std::sin(phase) + n);
      samples[2 * i] = v;
      samples[2 * i + 1] = static_cast<std::int16_t>(-v);
    }
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
  }
}

// Frames with pseudo-random bodies, as real audio data has: header-like
// patterns turn up inside them as they do in encoder output.
Bytes SynthesizedStream(bool variable) {
  // Fixed seeds give the same bytes on every run, and a different stream for each kind.
  std::mt19937 random(variable ? 2 : 1);
  Bytes out;
  const int frames = kSeconds * 44100 / 1152;
  for (int f = 0; f < frames; ++f) {
    static constexpr int kKbps[] = {0,   32,  40,  48,  56,  64,  80, 96,
                                    112, 128, 160, 192, 224, 256, 320};
    // Index 9 is 128 kbps; the variable stream draws 5 to 14, which is 64 to 320 kbps. Index 0 is
    // never chosen, as its size would be zero.
    const auto index = static_cast<unsigned>(variable ? 5 + random() % 10 : 9);
    const bool padding = !variable && (f % 49) < 24;  // 417.96 bytes on average at 128 kbps
    // Integer division drops the fraction: 144000 * 128 / 44100 gives 417, or 418 with padding.
    // The size must agree with the bitrate and padding bits written below, since the next header
    // starts right after it.
    const std::size_t size =
        144u * 1000u * static_cast<unsigned>(kKbps[index]) / 44100u + (padding ? 1 : 0);
    const std::size_t at = out.size();
    out.resize(at + size);
    out[at] = 0xFF;
    out[at + 1] = 0xFB;
    out[at + 2] = static_cast<std::uint8_t>((index << 4) | (padding ? 2 : 0));
    out[at + 3] = 0x64;
    for (std::size_t i = at + 4; i < at + size; ++i) out[i] = static_cast<std::uint8_t>(random());
  }
  return out;
}

struct Owner {
  BenchFiles files;
  fs::path dir;
  fs::path reportDir;
  ~Owner() {
    // The error code overload keeps a failed removal from throwing out of a destructor. By default
    // reportDir lies inside dir and is already gone by the second call.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::remove_all(reportDir, ignored);
  }
};

}  // namespace

const BenchFiles& Files() {
  static Owner owner = [] {
    Owner o;
    o.dir = fs::temp_directory_path() / ("tolvanex-bench-" + std::to_string(getpid()));
    fs::create_directories(o.dir);
    BenchFiles& f = o.files;
    f.cbr = (o.dir / "cbr.mp3").string();
    f.vbr = (o.dir / "vbr.mp3").string();
    f.small = (o.dir / "small.mp3").string();
    f.large = (o.dir / "large.mp3").string();
    f.tagged = (o.dir / "tagged.mp3").string();
    // Reports go to TOLVANEX_BENCH_REPORT_DIR when it is set (/dev/shm, say),
    // so that the file system's cost of a new file can be left out.
    const char* reportRoot = std::getenv("TOLVANEX_BENCH_REPORT_DIR");
    // Under a shared root the reports get a subfolder of their own, so the removal at exit leaves
    // the root itself alone.
    o.reportDir =
        reportRoot != nullptr ? fs::path(reportRoot) / o.dir.filename() : o.dir / "reports";
    fs::create_directories(o.reportDir);
    f.report = (o.reportDir / "report.txt").string();
    f.floorReport = (o.reportDir / "floor.txt").string();

    const std::string wav = (o.dir / "tone.wav").string();
    bool made = false;
    if (std::system("command -v lame >/dev/null 2>&1") == 0) {
      WriteWav(wav);
      // Both encodes must succeed; if either fails, both files are overwritten below, so the pair
      // shares one source.
      made = std::system(("lame --quiet -b 128 '" + wav + "' '" + f.cbr + "'").c_str()) == 0 &&
             std::system(("lame --quiet -V 2 '" + wav + "' '" + f.vbr + "'").c_str()) == 0;
      fs::remove(wav);
    }
    f.source = made ? "lame" : "synthesized";
    if (!made) {
      fixture::WriteBytes(f.cbr, SynthesizedStream(false));
      fixture::WriteBytes(f.vbr, SynthesizedStream(true));
    }
    const Bytes stream = fixture::ReadBytes(f.cbr);
    // Needs a CBR stream of at least 1 MiB; 240 seconds at 128 kbps is about 3.8 MB.
    fixture::WriteBytes(f.small, Bytes(stream.begin(), stream.begin() + (1 << 20)));
    const char* largeMb = std::getenv("TOLVANEX_BENCH_LARGE_MB");
    const std::uint64_t largeBytes =
        (largeMb != nullptr ? std::strtoull(largeMb, nullptr, 10) : 1024) << 20;
    {
      std::ofstream out(f.large, std::ios::binary);
      for (std::uint64_t written = 0; written < largeBytes; written += stream.size()) {
        // The last copy is cut short so that the file ends at exactly largeBytes, possibly in the
        // middle of a frame.
        const std::uint64_t n = std::min<std::uint64_t>(stream.size(), largeBytes - written);
        out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(n));
      }
    }
    Bytes tagBody = fixture::Concat({fixture::TextFrame("TIT2", "Benchmark Title"),
                                     fixture::TextFrame("TPE1", "Benchmark Artist"),
                                     fixture::TextFrame("TALB", "Benchmark Album"),
                                     fixture::TextFrame("TYER", "2026")});
    // Zeros after the text frames pad the tag body to a fixed 2048 bytes.
    tagBody.resize(2048, 0);
    fixture::WriteBytes(f.tagged,
                        fixture::Concat({fixture::Id3v2Tag(tagBody), stream,
                                         fixture::Id3v1Tag({"t", "a", "b", "2026", "", 12})}));
    return o;
  }();
  return owner.files;
}
