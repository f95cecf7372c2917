// Report folders opened name by name below the output folder, shared by the
// calls writing in them, and closed when too many idle ones are open.
#include "batch/report_folders.h"

#include <utility>

namespace tolvanex_cli {

ReportFolders::~ReportFolders() {
  for (auto& [index, entry] : open_) CloseFolder(entry.folder);
}

// The folder is opened with the lock held, so two calls never open the same one twice. A failed
// open stays in the entry, and later calls get the same problem until the entry is dropped.
ReportFolders::Held ReportFolders::Acquire(std::uint32_t index) {
  const std::lock_guard<std::mutex> hold(lock_);
  auto at = open_.find(index);
  if (at == open_.end()) {
    at = open_.emplace(index, Entry{}).first;
    at->second.problem = Open(plan_.folders[index], at->second.folder);
  } else if (at->second.users == 0) {
    idle_.erase(at->second.idleAt);
  }
  ++at->second.users;
  // The reference outlives the lock: a held entry is never dropped, and the map's growth does not
  // move its entries.
  const Folder& folder = plan_.folders[index].empty() ? root_ : at->second.folder;
  if (cleanEvery_ && !at->second.problem.Any()) CleanOnce(index, folder);
  return {folder, at->second.problem};
}

void ReportFolders::CleanOnce(std::uint32_t index, const Folder& folder) {
  if (cleaned_[index].exchange(true)) return;
  // One pass over the plan sorts its inputs by folder, whichever folder is cleaned first.
  std::call_once(listed_, [this] {
    inputs_.resize(plan_.folders.size());
    for (std::size_t i = 0; i < plan_.entries.size(); ++i) {
      inputs_[plan_.entries[i].folder].push_back(static_cast<std::uint32_t>(i));
    }
  });
  // Only the temporaries of this run's own reports in that folder.
  const std::vector<std::uint32_t>& inputs = inputs_[index];
  RemoveLeftTemporaries(folder, [this, &inputs](NativeView name) {
    for (const std::uint32_t i : inputs) {
      if (ReportName(plan_, i) == name) return true;
    }
    return false;
  });
}

void ReportFolders::Release(std::uint32_t index) {
  const std::lock_guard<std::mutex> hold(lock_);
  Entry& entry = open_.at(index);
  if (--entry.users > 0) return;
  entry.idleAt = idle_.insert(idle_.end(), index);
  // Held folders are not in this list and do not count: the 257th idle one closes the one idle
  // longest.
  if (idle_.size() > kIdle) {
    const std::uint32_t oldest = idle_.front();
    idle_.pop_front();
    CloseFolder(open_.at(oldest).folder);
    open_.erase(oldest);
  }
}

Problem ReportFolders::Open(const NativePath& relative, Folder& folder) {
  if (relative.empty()) return {};
  Folder at;
  const Folder* parent = &root_;
  std::size_t start = 0;
  // For "a/b" the names start at 0 and 2; the next start, 4, is past the size 3 and ends the loop.
  while (start <= relative.size()) {
    std::size_t end = start;
    while (end < relative.size() && !IsSeparator(relative[end])) ++end;
    Folder next;
    Problem problem = OpenFolderIn(*parent, relative.substr(start, end - start), next);
    // The parent is needed only to open the next name, so it is closed even when that failed; the
    // root stays open, as it is not this class's to close.
    if (parent != &root_) CloseFolder(at);
    if (problem.Any()) return problem;
    at = std::move(next);
    parent = &at;
    start = end + 1;
  }
  folder = std::move(at);
  return {};
}

}  // namespace tolvanex_cli
