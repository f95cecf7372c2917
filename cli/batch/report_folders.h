// The open report folders of a run, each opened (and made, when missing)
// from the output folder one name at a time, never through a link, and kept
// open while its inputs are written; a few hundred idle ones stay open for
// the inputs to come.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "batch/plan.h"
#include "platform/folders.h"
#include "platform/problem.h"

namespace tolvanex_cli {

class ReportFolders {
 public:
  ReportFolders(const Plan& plan, const Folder& root)
      : plan_(plan), root_(root), cleaned_(new std::atomic<bool>[plan.folders.size()]()) {}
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

  // Removes, once for each folder, the temporaries of its inputs' reports
  // that a killed run left in it (held `folder`): called before a report
  // is written there.
  void CleanOnce(std::uint32_t index, const Folder& folder);
  // A killed run was found (it left a temporary of the index or the page):
  // every folder is cleaned when first acquired, a report written there or
  // not.
  void CleanEvery() { cleanEvery_ = true; }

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
  // Whether each folder was cleaned, and its inputs, made when first needed.
  std::unique_ptr<std::atomic<bool>[]> cleaned_;
  std::vector<std::vector<std::uint32_t>> inputs_;
  std::once_flag listed_;
  bool cleanEvery_ = false;
  std::mutex lock_;
  std::unordered_map<std::uint32_t, Entry> open_;
  std::list<std::uint32_t> idle_;  // oldest first
};

}  // namespace tolvanex_cli
