// The clashes that stop a run before it starts: two inputs with one
// report, a report that would be an input, or an index or page that would
// be an input, a report or each other.
#pragma once

#include <string>
#include <vector>

#include "batch/plan.h"

namespace tolvanex_cli {

// A message for each clash, in the order of the run; none when the plan can
// run. The inputs are looked through on up to `threads` threads at once.
std::vector<std::string> Clashes(const Plan& plan, unsigned threads = 1);

}  // namespace tolvanex_cli
