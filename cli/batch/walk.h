// The walk that makes a plan: every PATH, and a folder's .mp3 files at
// every depth, listed many folders at once ahead of the walk.
#pragma once

#include "batch/plan.h"

namespace tolvanex_cli {

// Walks the PATHs: a folder at every depth for files whose names end in .mp3
// (any case), in the order of their paths' bytes (UTF-8 on Windows), never
// through a link to a folder; anything else as a file of its own. An entry
// reached twice (a PATH inside another, or named twice, the PATHs' own
// links, "." and ".." resolved) is one input, where the order of the PATHs
// first reaches it; two names of one file are two entries. Between
// folders it asks `stop` (may be null) and, when told to, ends with
// `stopped` set and without the files of the PATH it was walking. Folders
// are listed on `listers` threads at once.
Plan MakePlan(const PlanRequest& request, bool (*stop)(), unsigned listers = 1);

}  // namespace tolvanex_cli
