// An update over an old index of arbitrary bytes, against a small library
// of its own: each input's record in the new index is the full run's record
// of it, or an old line of that input, byte for byte, that reads back as a
// record (with no report, as this run writes none: an update without -o
// carries a record of a run with reports, but for its report, and only one its own scan made). The
// first byte chooses the format, the scan (the headers' counts or a full scan), and the input the
// update is interrupted at: those after it keep their old lines when those read back, whatever
// scan made them. The library is made in TOLVANEX_FUZZ_LIBRARY (else a temporary folder), the
// same bytes at the same times, so that an index of an earlier process over the same folder is an
// index of this one; with TOLVANEX_FUZZ_SEEDS set to a folder, the full runs' indexes are written
// there, as seeds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/one_input.h"
#include "batch/plan.h"
#include "batch/update.h"
#include "batch/walk.h"
#include "index/index.h"

namespace {

using namespace tolvanex_cli;
namespace fs = std::filesystem;

void Check(bool condition) {
  if (!condition) std::abort();
}

void Write(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// 200 silent MPEG-1 Layer III frames, 128 kbps at 44.1 kHz.
std::string Silence() {
  std::string frame("\xFF\xFB\x90\x64", 4);
  frame.resize(417, '\0');
  std::string image;
  for (int k = 0; k < 200; ++k) image += frame;
  return image;
}

struct Library {
  Plan plan;
  // Each input's record of a full run, by [scan][format]: the headers'
  // counts, a full scan; JSON Lines, CSV.
  std::vector<std::string> full[2][2];
};

const IndexFormat kFormats[] = {IndexFormat::kJsonLines, IndexFormat::kCsv};
const char* const kScans[] = {"headers", "full"};

fs::path LibraryFolder() {
  static const fs::path folder = [] {
    if (const char* named = std::getenv("TOLVANEX_FUZZ_LIBRARY")) return fs::path(named);
    char made[] = "/tmp/tolvanex-fuzz-update-XXXXXX";
    Check(mkdtemp(made) != nullptr);
    static const fs::path removed = made;
    std::atexit([] { fs::remove_all(removed); });
    return removed;
  }();
  return folder;
}

// Made once, every file of a fixed time.
Library& TheLibrary() {
  static Library* library = [] {
    const fs::path lib = LibraryFolder() / "lib";
    fs::remove_all(lib);
    fs::create_directories(lib / "sub");
    const std::string silence = Silence();
    const std::pair<const char*, std::string> files[] = {
        {"a.mp3", silence},
        {"b, \"quoted\".mp3", silence},
        {"sub/c.mp3", silence + "TAG" + std::string(125, '\x01')},
        // A stream behind junk; one too short for the sampled scan, its
        // stream read all the same; no stream at all.
        {"sub/junk.mp3", std::string(400, 'j') + silence},
        {"sub/short.mp3", silence.substr(0, 2000)},
        {"text.mp3", "not audio\n"}};
    for (const auto& [name, bytes] : files) {
      Write(lib / name, bytes);
      const struct timespec times[2] = {{1797883865, 123456789}, {1797883865, 123456789}};
      Check(utimensat(AT_FDCWD, (lib / name).c_str(), times, 0) == 0);
    }
    auto* made = new Library;
    made->plan = MakePlan(PlanRequest{"", {lib.string()}, "", ""}, nullptr);
    for (int scan = 0; scan < 2; ++scan) {
      for (int f = 0; f < 2; ++f) {
        const RunContext run{made->plan, nullptr, nullptr, kFormats[f], false, scan == 1};
        ThreadRoom room;
        for (std::size_t i = 0; i < made->plan.entries.size(); ++i) {
          Outcome outcome;
          RunOne(run, i, outcome, room);
          made->full[scan][f].emplace_back(outcome.IndexLine());
        }
      }
    }
    return made;
  }();
  return *library;
}

// `line` (its LF on) stands whole among the lines of `old`, but for its
// report, which this run does not write: an old record of input i, made by
// `scan` where that is 0 or 1.
bool IsOldRecord(std::string_view old, const Library& library, int f, int scan, std::size_t i,
                 std::string_view line) {
  LineEnds ends(kFormats[f]);
  std::string shown;
  for (std::size_t start = 0; start < old.size();) {
    const std::size_t length = std::min(ends.Find(old.substr(start)), old.size() - start);
    std::string_view text = old.substr(start, length);
    if (text.back() == '\n') text.remove_suffix(1);
    IndexRecord record;
    if (ReadIndexRecord(kFormats[f], text, record) &&
        InputShownAs(library.plan, i, record.input, shown) &&
        (scan < 0 || record.stream.fullScan == (scan == 1))) {
      record.report.reset();
      if (IndexLine(kFormats[f], record) == line) return true;
    }
    start += length;
  }
  return false;
}

// A line of the new index for input i: the full run's by `scan`, or an old
// record of that input that reads back, made by `scan` where that is 0 or 1.
void CheckLine(std::string_view old, const Library& library, int f, int scan, std::size_t i,
               std::string_view line) {
  if (scan >= 0 && line == library.full[scan][f][i]) return;
  Check(IsOldRecord(old, library, f, scan, i, line));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const Library& library = TheLibrary();
  if (const char* seeds = std::getenv("TOLVANEX_FUZZ_SEEDS")) {
    // An index of each scan, updated by each: full-F-INTERRUPT for the
    // headers' counts by the headers' counts, then with the scans named.
    for (int made = 0; made < 2; ++made) {
      for (int f = 0; f < 2; ++f) {
        std::string index = IndexHeader(kFormats[f]);
        for (const std::string& line : library.full[made][f]) index += line;
        for (int scan = 0; scan < 2; ++scan) {
          const std::string scans =
              made == 0 && scan == 0 ? "" : std::string("-") + kScans[made] + "-by-" + kScans[scan];
          for (const int interrupt : {0, 1, 2, 4}) {
            const std::string seed =
                std::string(1, static_cast<char>((interrupt << 2) | (scan << 1) | f)) + index;
            Write(fs::path(seeds) /
                      ("full-" + std::to_string(f) + "-" + std::to_string(interrupt) + scans),
                  seed);
          }
        }
      }
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Library& library = TheLibrary();
  const int f = data[0] & 1;
  const int scan = (data[0] >> 1) & 1;
  const std::size_t inputs = library.plan.entries.size();
  const std::size_t interruptAt = (data[0] >> 2) % (inputs + 1);
  const std::string_view old(reinterpret_cast<const char*>(data) + 1, size - 1);
  const fs::path path = LibraryFolder() / (f == 1 ? "old.csv" : "old.jsonl");
  Write(path, old);
  // Read in parts of 64 bytes at once: a part begins inside most lines.
  const auto index = OldIndex::Start(path.native(), kFormats[f], 16, 64);
  Check(!index->Match(library.plan).Any());
  const RunContext run{library.plan, nullptr, index.get(), kFormats[f], false, scan == 1};
  ThreadRoom room;
  for (std::size_t i = 0; i < inputs; ++i) {
    if (i < interruptAt || interruptAt == inputs) {
      Outcome outcome;
      RunOne(run, i, outcome, room);
      CheckLine(old, library, f, scan, i, outcome.IndexLine());
      continue;
    }
    // Not reached: its old line is kept only when it reads back as its
    // record, whatever scan made it.
    IndexRecord record;
    std::string_view view;
    if (!index->Record(i, record, view, room.ahead)) continue;
    const std::string line(view);
    Check(InputShownAs(library.plan, i, record.input, room.ahead.shown) &&
          IndexLine(kFormats[f], record) == line + "\n");
    record.report.reset();
    CheckLine(old, library, f, -1, i, IndexLine(kFormats[f], record));
  }
  // What was set aside is counted among the old lines, not beyond them.
  std::size_t lines = 1;
  for (const char c : old) lines += c == '\n' ? 1 : 0;
  Check(index->SetAside() <= lines);
  return 0;
}
