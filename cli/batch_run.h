// The batch form: many files and folders, reports under one folder.
#pragma once

#include <string>

#include "batch_index.h"
#include "batch_plan.h"

namespace tolvanex_cli {

struct BatchOptions {
  // What to plan: the output folder (empty: no reports, an index-only
  // run), the PATHs, the index.
  PlanRequest request;
  unsigned jobs;            // calls at once, at least 1
  bool quiet;               // print only the lines of inputs that failed
  IndexFormat indexFormat;  // what the index is written as, when there is one
  bool update;              // the index is read first; inputs that did not change are skipped
};

// Plans the reports, refuses clashing report names (exit status 2, nothing
// written), then reports on every input (or, without an output folder,
// analyses it) and, when asked, writes the index; returns the exit status:
// 0 every input reported on, 1 some failed or the index could not be
// written, 2 a place that cannot be written (nothing written), 130
// interrupted.
int RunBatch(const BatchOptions& options);

}  // namespace tolvanex_cli
