// The batch form's run: the plan, the places its results go, the calls at
// once with their lines printed in input order, and the summary.
#pragma once

#include <string>

#include "batch/plan.h"
#include "index/index.h"

namespace tolvanex_cli {

struct BatchOptions {
  // What to plan: the output folder (empty: no reports, an index-only
  // run), the PATHs, the index, the page.
  PlanRequest request;
  unsigned jobs;            // calls at once, at least 1
  bool quiet;               // print only the lines of inputs that failed
  IndexFormat indexFormat;  // what the index is written as, when there is one
  bool update;              // the index is read first; inputs that did not change are skipped
  bool fullScan;            // every frame of every input walked for its stream figures
};

// Plans the run, refuses clashing names (exit status 2, nothing written),
// then reports on every input (or, without an output folder, analyses it),
// and writes the index and the page when asked; returns the exit status:
// 0 every input reported on, 1 some failed or the index or the page could
// not be written, 2 a place that cannot be written (nothing written), 130
// interrupted.
int RunBatch(const BatchOptions& options);

}  // namespace tolvanex_cli
