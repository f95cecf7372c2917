// The plan of a batch: the inputs found under the PATHs, in the order of the
// run, and the report of each. A plan of a million inputs holds their paths'
// bytes once, in one arena, and a few words an input beside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"

namespace tolvanex_cli {

struct PlanRequest {
  std::string outputDir;           // UTF-8, as given
  std::vector<std::string> paths;  // files and folders, UTF-8, as given
  std::string index;               // the index file, UTF-8; empty for none
  std::string overview;            // the overview page, UTF-8; empty for none
};

// Paths kept one after another in large blocks: no allocation per path, and
// each stays where it was put.
class PathArena {
 public:
  // `name` in `folder` (none: `name` alone) as one path.
  NativeView Add(NativeView folder, NativeView name);

 private:
  static constexpr std::size_t kBlock = 1 << 16;
  std::vector<std::unique_ptr<NativePath::value_type[]>> blocks_;
  std::size_t used_ = kBlock;  // in the last block
};

inline constexpr std::uint32_t kNoBase = 0xFFFFFFFFu;

// One input: its path below the folder PATH it was found in (`base`), or a
// PATH as given (kNoBase); its report is `name`.txt in report folder `folder`.
struct PlanEntry {
  const NativePath::value_type* path;
  std::uint32_t length;
  std::uint32_t base;
  std::uint32_t folder;
  bool isLink;  // a symbolic link, as the walk saw it
};

inline NativeView EntryPath(const PlanEntry& entry) { return NativeView(entry.path, entry.length); }

struct Plan {
  NativePath outputDir;
  std::vector<NativePath> bases;      // the folder PATHs, as given
  std::vector<NativePath> openBases;  // the same, in the form that opens at any length
  std::vector<NativePath> folders;    // report folders below outputDir, each once, "" for itself
  std::deque<PlanEntry> entries;      // in the order of the run
  PathArena arena;
  NativePath index;                     // the index file, or empty
  NativePath overview;                  // the overview page, or empty
  std::vector<std::string> unreadable;  // a message for each folder that could not be read
  bool stopped = false;                 // cut short: the plan is incomplete
};

// The input's path as shown, and as it is opened.
NativePath InputPath(const Plan& plan, std::size_t i);
NativePath InputOpenPath(const Plan& plan, std::size_t i);
// True when `shown` is the input's path as messages and the index show it.
// `room` holds that path while it is made: a caller that keeps it from one
// call to the next allocates its bytes once.
bool InputShownAs(const Plan& plan, std::size_t i, std::string_view shown, std::string& room);
// A hash of the input's path as messages and the index show it, equal to
// ShownHash of that text.
std::uint64_t InputShownHash(const Plan& plan, std::size_t i, std::string& room);
std::uint64_t ShownHash(std::string_view shown);
NativePath ReportPath(const Plan& plan, std::size_t i);
// The report's file name, and its folder's path.
NativePath ReportName(const Plan& plan, std::size_t i);
// The report's path from its file name, made once by the caller.
NativePath ReportPath(const Plan& plan, std::size_t i, const NativePath& name);
NativePath ReportFolderPath(const Plan& plan, std::size_t folder);

// Inputs found by the hash of a key (a report's, a path's): sorted, the
// inputs of one hash are together, looked up from HashedIndex{hash, 0}.
struct HashedIndex {
  std::uint64_t hash;
  std::uint32_t index;
  bool operator<(const HashedIndex& other) const {
    return hash != other.hash ? hash < other.hash : index < other.index;
  }
};
inline std::uint64_t KeyHash(std::string_view key) { return std::hash<std::string_view>{}(key); }

}  // namespace tolvanex_cli
