// The open report folders of a run, each opened (and made, when missing)
// from the output folder one name at a time, never through a link, and kept
// open while its inputs are written; a few hundred idle ones stay open for
// the inputs to come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>

#include "batch/plan.h"
#include "platform/folders.h"
#include "platform/problem.h"

namespace tolvanex_cli {

class ReportFolders {
 public:
  ReportFolders(const Plan& plan, const Folder& root) : plan_(plan), root_(root) {}
  ~ReportFolders();
  ReportFolders(const ReportFolders&) = delete;
  ReportFolders& operator=(const ReportFolders&) = delete;

  // Plan folder `index`, held until Release: open, or with the problem that
  // keeps it shut (its reports then fail with that reason).
  struct Held {
    const Folder& folder;
    Problem problem;
  };
  Held Acquire(std::uint32_t index);
  void Release(std::uint32_t index);

 private:
  static constexpr std::size_t kIdle = 256;
  struct Entry {
    Folder folder;
    Problem problem;
    std::size_t users = 0;
    std::list<std::uint32_t>::iterator idleAt;
  };

  // Each name of `relative` in turn, from the output folder.
  Problem Open(const NativePath& relative, Folder& folder);

  const Plan& plan_;
  const Folder& root_;
  std::mutex lock_;
  std::unordered_map<std::uint32_t, Entry> open_;
  std::list<std::uint32_t> idle_;  // oldest first
};

}  // namespace tolvanex_cli
