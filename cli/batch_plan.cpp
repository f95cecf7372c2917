#include "batch_plan.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tolvanex_cli {
namespace {

namespace fs = std::filesystem;
using Native = NativePath;
constexpr fs::path::value_type kSeparator = fs::path::preferred_separator;

bool EndsInMp3(const Native& path) {
  if (path.size() < 4) return false;
  constexpr char kEnd[] = ".mp3";
  for (std::size_t k = 0; k < 4; ++k) {
    auto c = path[path.size() - 4 + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<fs::path::value_type>(c - 'A' + 'a');
    if (c != static_cast<fs::path::value_type>(kEnd[k])) return false;
  }
  return true;
}

Native Joined(const Native& folder, const Native& name) {
  if (folder.empty()) return name;
  Native path = folder;
  const auto last = folder.back();
  if (last != '/' && last != kSeparator) path += kSeparator;
  return path += name;
}

bool CanList(const fs::path& folder) {
  std::error_code error;
  const fs::directory_iterator it(folder, error);
  return !error;
}

// A file a folder walk found: its path below the folder and the folder it is in.
struct Found {
  Native relative;
  Native relativeFolder;
  bool isLink;
};

// The files a folder holds, at any depth, whose names end in .mp3, sorted
// by their paths' bytes. Symbolic links to folders are not followed; links
// to files are taken. Folders that cannot be read are told in `plan`.
std::vector<Found> FilesUnder(const fs::path& folder, Plan& plan, bool (*stop)()) {
  std::vector<Found> found;
  std::vector<Native> pending{Native()};  // folders below `folder`, relative
  while (!pending.empty()) {
    if (stop != nullptr && stop()) {
      plan.stopped = true;
      return {};
    }
    const Native relativeDir = std::move(pending.back());
    pending.pop_back();
    const fs::path dir = relativeDir.empty() ? folder : folder / relativeDir;
    const std::size_t prefix = Joined(dir.native(), Native()).size();
    std::error_code error;
    fs::directory_iterator it(dir, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
      const fs::directory_entry& entry = *it;
      std::error_code ignored;
      const bool isFolder = entry.is_directory(ignored);
      const bool isLink = IsLink(entry);
      const Native name = entry.path().native().substr(prefix);
      if (isFolder && !isLink) {
        pending.push_back(Joined(relativeDir, name));
      } else if (!isFolder && EndsInMp3(name)) {
        found.push_back({Joined(relativeDir, name), relativeDir, isLink});
      }
    }
    if (error) {
      plan.unreadable.push_back(
          Join({"cannot read folder '", ShownPath(dir.native()), "': ", error.message()}));
    }
  }
  // The order of the paths' bytes (UTF-8 on Windows, whose names are UTF-16).
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) keys.emplace_back(ShownPath(found[i].relative), i);
  std::sort(keys.begin(), keys.end());
  std::vector<Found> sorted;
  sorted.reserve(found.size());
  for (const auto& key : keys) sorted.push_back(std::move(found[key.second]));
  return sorted;
}

}  // namespace

Plan MakePlan(const BatchOptions& options, bool (*stop)()) {
  const Native outputDir = PathFromText(options.outputDir).native();
  const Native txt = fs::path(".txt").native();
  Plan plan;
  if (!options.index.empty()) plan.index = PathFromText(options.index).native();
  std::unordered_map<Native, std::size_t> folderIndex;
  const auto reportFolder = [&](const Native& relativeFolder) {
    const Native folder = relativeFolder.empty() ? outputDir : Joined(outputDir, relativeFolder);
    const auto [at, added] = folderIndex.emplace(folder, plan.reportFolders.size());
    if (added) plan.reportFolders.push_back(folder);
    return at->second;
  };
  const auto addJob = [&](Native input, const Native& relativeFolder, const Native& reportName,
                          std::size_t base, std::size_t relativeAt, bool isLink) {
    const std::size_t folder = reportFolder(relativeFolder);
    Native report = Joined(plan.reportFolders[folder], reportName);
    const std::size_t nameAt = report.size() - reportName.size();
    plan.jobs.push_back(
        {std::move(input), std::move(report), folder, nameAt, base, relativeAt, isLink});
  };
  for (const std::string& text : options.paths) {
    const fs::path path = PathFromText(text);
    std::error_code error;
    // A folder that cannot be listed goes to the library like any file,
    // which tells that it cannot be opened.
    if (fs::is_directory(fs::status(path, error)) && CanList(path)) {
      const std::size_t base = plan.bases.size();
      plan.bases.push_back(path.native());
      const std::size_t relativeAt = Joined(path.native(), Native()).size();
      for (Found& file : FilesUnder(path, plan, stop)) {
        const Native name =
            file.relative.substr(file.relativeFolder.empty() ? 0 : file.relativeFolder.size() + 1);
        addJob(Joined(path.native(), file.relative), file.relativeFolder, name + txt, base,
               relativeAt, file.isLink);
      }
      if (plan.stopped) return plan;
      continue;
    }
    // A file, or whatever else the name is: the library tells what it finds.
    fs::path name = path.filename();
    if (name.empty()) name = path.parent_path().filename();
    addJob(path.native(), Native(), name.native() + txt, kNoBase, 0,
           fs::is_symlink(fs::symlink_status(path, error)));
  }
  return plan;
}

namespace {

// Names with their folders resolved, links included, as far as they exist.
// Each folder is resolved once, and a report folder's links are found by
// listing it once, so that a plan of thousands of files costs few calls.
class Resolver {
 public:
  explicit Resolver(const Plan& plan)
      : plan_(plan),
        reportFolders_(plan.reportFolders.size()),
        links_(plan.reportFolders.size()),
        bases_(plan.bases.size()) {
    std::error_code error;
    current_ = fs::current_path(error);
  }

  std::string Report(const Job& job) {
    std::optional<Native>& folder = reportFolders_[job.reportFolder];
    if (!folder) folder = Resolved(fs::path(plan_.reportFolders[job.reportFolder]));
    const Native name = job.report.substr(job.reportNameAt);
    if (Links(job.reportFolder).count(name) != 0) return NameKey(Resolved(fs::path(job.report)));
    return NameKey(Joined(*folder, name));
  }

  std::string Path(const Native& path) const { return NameKey(Resolved(fs::path(path))); }

  std::string Input(const Job& job) {
    if (job.inputIsLink || job.base == kNoBase) return NameKey(Resolved(fs::path(job.input)));
    std::optional<Native>& base = bases_[job.base];
    if (!base) base = Resolved(fs::path(plan_.bases[job.base]));
    return NameKey(Joined(*base, job.input.substr(job.relativeAt)));
  }

 private:
  // The absolute, normal name with every link that exists resolved.
  Native Resolved(const fs::path& path) const {
    const fs::path absolute = (path.is_absolute() ? path : current_ / path).lexically_normal();
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(absolute, error);
    return error ? absolute.native() : resolved.native();
  }

  const std::unordered_set<Native>& Links(std::size_t folder) {
    std::optional<std::unordered_set<Native>>& links = links_[folder];
    if (!links) {
      links.emplace();
      std::error_code error;
      const fs::path dir(plan_.reportFolders[folder]);
      for (fs::directory_iterator it(dir, error); !error && it != fs::directory_iterator();
           it.increment(error)) {
        if (IsLink(*it)) links->insert(it->path().filename().native());
      }
    }
    return *links;
  }

  const Plan& plan_;
  fs::path current_;
  std::vector<std::optional<Native>> reportFolders_;
  std::vector<std::optional<std::unordered_set<Native>>> links_;
  std::vector<std::optional<Native>> bases_;
};

}  // namespace

std::vector<std::string> Clashes(const Plan& plan) {
  Resolver resolver(plan);
  const std::vector<Job>& jobs = plan.jobs;
  std::unordered_map<std::string, std::size_t> reports;
  reports.reserve(jobs.size());
  std::vector<std::string> clashes;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const auto [at, added] = reports.emplace(resolver.Report(jobs[i]), i);
    if (!added) {
      clashes.push_back(
          Join({"'", ShownPath(jobs[at->second].input), "' and '", ShownPath(jobs[i].input),
                "' would both be reported in '", ShownPath(jobs[i].report), "'"}));
    }
  }
  // Each input is resolved once; the index is checked against the same keys.
  std::vector<std::string> inputs;
  inputs.reserve(jobs.size());
  for (const Job& job : jobs) {
    inputs.push_back(resolver.Input(job));
    const auto at = reports.find(inputs.back());
    if (at != reports.end()) {
      clashes.push_back(Join({"the report on '", ShownPath(jobs[at->second].input),
                              "' would overwrite the input '", ShownPath(job.input), "'"}));
    }
  }
  if (!plan.index.empty()) {
    const std::string index = resolver.Path(plan.index);
    const auto report = reports.find(index);
    if (report != reports.end()) {
      clashes.push_back(
          Join({"the index '", ShownPath(plan.index), "' would overwrite the report on '",
                ShownPath(jobs[report->second].input), "'"}));
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      if (inputs[i] == index) {
        clashes.push_back(Join({"the index '", ShownPath(plan.index),
                                "' would overwrite the input '", ShownPath(jobs[i].input), "'"}));
      }
    }
  }
  return clashes;
}

}  // namespace tolvanex_cli
