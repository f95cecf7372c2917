// The plan of a batch: the inputs found under the PATHs, in the order of the
// run, the report of each, and the clashes that stop a run before it starts.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "batch.h"
#include "platform.h"

namespace tolvanex_cli {

// One input and its report, as native path strings: the plan of a large
// library is made of string operations, not path objects.
struct Job {
  NativePath input;
  NativePath report;
  std::size_t reportFolder;  // index into Plan::reportFolders
  std::size_t reportNameAt;  // where the report's file name starts
  std::size_t base;          // the folder PATH it was found in, or kNoBase
  std::size_t relativeAt;    // where its path below that folder starts
  bool inputIsLink;          // a symbolic link, as the walk saw it
};
inline constexpr std::size_t kNoBase = static_cast<std::size_t>(-1);

struct Plan {
  std::vector<Job> jobs;
  std::vector<NativePath> reportFolders;  // each once, in the order first needed
  std::vector<NativePath> bases;          // the folder PATHs, as given
  NativePath index;                       // the index file, or empty
  std::vector<std::string> unreadable;    // a message for each folder that could not be read
  bool stopped = false;                   // cut short by `stop`: the plan is incomplete
};

// Walks the PATHs: a folder at every depth for files whose names end in .mp3
// (any case), sorted by their paths' bytes, never through a link to a folder;
// anything else as a file of its own. Between folders it asks `stop`
// (may be null) and, when told to, ends with `stopped` set.
Plan MakePlan(const BatchOptions& options, bool (*stop)());

// Text from pieces, appended in turn.
inline std::string Join(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) text.append(piece);
  return text;
}

// Two inputs with one report, a report that would be an input, or an index
// that would be an input or a report: a message for each, in the order of
// the run; none when the plan can run.
std::vector<std::string> Clashes(const Plan& plan);

}  // namespace tolvanex_cli
