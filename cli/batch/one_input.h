// One input's part of a run: the library's call on it (or, in an update,
// its old record carried over), its console lines, its index line and its
// row of the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/plan.h"
#include "batch/report_folders.h"
#include "batch/update.h"
#include "index/index.h"
#include "overview/row.h"

namespace tolvanex_cli {

// What one input gave: its console lines and its index record, or a message
// of the tool's own.
struct Outcome {
  std::string lines;           // for standard output, then its record in the index
  std::size_t consoleEnd = 0;  // where the console lines end in `lines`
  std::string message;         // for standard error
  bool ok = false;
  bool unchanged = false;  // an update carried its old record over, opening nothing
  OverviewRow overview;    // its part in the overview page, when there is one

  // Emptied for the next input; its buffers are kept.
  void Reset();

  std::string_view Console() const { return std::string_view(lines).substr(0, consoleEnd); }
  std::string_view IndexLine() const { return std::string_view(lines).substr(consoleEnd); }
};

// What a thread that runs inputs keeps from one input to the next, its own:
// what it read of the old index, and a full scan's buffer.
struct ThreadRoom {
  OldIndex::ReadAhead ahead;
  std::vector<std::uint8_t> scan;
};

// What a run keeps for every input.
struct RunContext {
  const Plan& plan;
  ReportFolders* folders;            // where the reports go; null: no reports
  OldIndex* old;                     // the index an update starts from; null: not an update
  std::optional<IndexFormat> index;  // the index's format; none: no index
  bool overview;                     // a page is drawn
  bool fullScan;                     // every frame walked for the stream figures
};

// An update that writes only the index goes through its inputs first
// (MarkUnchanged), and runs only those it does not carry over.
inline bool GoesThroughFirst(const RunContext& run) {
  return run.old != nullptr && run.index && run.folders == nullptr && !run.overview;
}

// An update that writes only the index: marks in `run.old` each input whose
// record the reading of the old index checked, made with this run's scan,
// and whose size and time are as it says, on `threads` threads at once, a
// stretch of inputs at a time; `done` is told on this thread how many are
// marked so far. Stops early when `stop` says so. How many are marked.
std::size_t MarkUnchanged(const RunContext& run, unsigned threads, bool (*stop)(),
                          const std::function<void(std::size_t)>& done);

// Input `i` of the plan, its outcome in `outcome`; safe on several threads
// at once, each with inputs and a `room` of its own.
void RunOne(const RunContext& run, std::size_t i, Outcome& outcome, ThreadRoom& room);

}  // namespace tolvanex_cli
