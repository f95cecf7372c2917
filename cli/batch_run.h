// The batch form: many files and folders, reports under one folder.
#pragma once

#include "batch_index.h"
#include "batch_plan.h"

namespace tolvanex_cli {

struct BatchOptions {
  PlanRequest request;      // what to plan: the output folder, the PATHs, the index
  unsigned jobs;            // calls at once, at least 1
  bool quiet;               // print only the lines of inputs that failed
  IndexFormat indexFormat;  // what the index is written as, when there is one
};

// Plans the reports, refuses clashing report names (exit status 2, nothing
// written), then reports on every input and, when asked, writes the index;
// returns the exit status: 0 every report written, 1 some failed or the
// index could not be written, 130 interrupted.
int RunBatch(const BatchOptions& options);

}  // namespace tolvanex_cli
