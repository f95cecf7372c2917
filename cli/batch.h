// The batch form: many files and folders, reports under one folder.
#pragma once

#include <string>
#include <vector>

#include "batch_index.h"

namespace tolvanex_cli {

struct BatchOptions {
  std::string outputDir;           // UTF-8, as given
  std::vector<std::string> paths;  // files and folders, UTF-8, as given
  unsigned jobs;                   // calls at once, at least 1
  bool quiet;                      // print only the lines of inputs that failed
  std::string index;               // the index file, UTF-8; empty for none
  IndexFormat indexFormat;         // what the index is written as
};

// Plans the reports, refuses clashing report names (exit status 2, nothing
// written), then reports on every input and, when asked, writes the index;
// returns the exit status: 0 every report written, 1 some failed or the
// index could not be written, 130 interrupted.
int RunBatch(const BatchOptions& options);

}  // namespace tolvanex_cli
