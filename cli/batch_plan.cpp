#include "batch_plan.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "text.h"
#include "tolvanex/report_call.h"

namespace tolvanex_cli {
namespace {

namespace fs = std::filesystem;
using Native = NativePath;
using Char = Native::value_type;
constexpr Char kSeparator = fs::path::preferred_separator;

bool IsSeparator(Char c) { return c == '/' || c == kSeparator; }

Native Joined(NativeView folder, NativeView name) {
  Native path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder);
  if (!folder.empty() && !IsSeparator(folder.back())) path += kSeparator;
  return path.append(name);
}

// An entry of a folder being walked.
struct Listed {
  std::string key;  // its name's bytes (UTF-8 on Windows), a folder's followed by the separator
  Native name;
  bool isFolder;
  bool isLink;
};

// A folder's entries that the walk takes: folders that are not links, and
// files whose names end in .mp3 (links to files included), sorted so that
// a depth-first walk meets the files in the order of their whole paths'
// bytes. A folder that cannot be read is told in `plan`.
std::vector<Listed> ListForWalk(const Native& openable, const Native& shown, Plan& plan) {
  std::vector<FolderEntry> entries;
  int error = 0;
  if (!ListFolder(openable, entries, error)) {
    plan.unreadable.push_back(
        Join({"cannot read folder '", ShownPath(shown), "': ", tolvanex::SystemMessage(error)}));
  }
  std::vector<Listed> listed;
  listed.reserve(entries.size());
  for (FolderEntry& entry : entries) {
    if (entry.isFolder && entry.isLink) continue;
    if (!entry.isFolder && !EndsWithIgnoringCase(NativeView(entry.name), ".mp3")) continue;
    std::string key = ShownPath(entry.name);
    if (entry.isFolder) key += static_cast<char>(kSeparator);
    listed.push_back({std::move(key), std::move(entry.name), entry.isFolder, entry.isLink});
  }
  std::sort(listed.begin(), listed.end(),
            [](const Listed& a, const Listed& b) { return a.key < b.key; });
  return listed;
}

class Planner {
 public:
  Planner(Plan& plan, bool (*stop)()) : plan_(plan), stop_(stop) {}

  // Every file under the folder PATH `path`, depth first. False when stopped.
  bool WalkFolder(const Native& path, const Native& openable) {
    const auto base = static_cast<std::uint32_t>(plan_.bases.size());
    plan_.bases.push_back(path);
    plan_.openBases.push_back(openable);
    const std::size_t before = plan_.entries.size();
    struct Level {
      Native relative;  // the folder below the PATH
      std::vector<Listed> entries;
      std::size_t next = 0;
      std::optional<std::uint32_t> folder;  // its report folder, once a file needs it
    };
    std::vector<Level> stack;
    const auto enter = [&](Native relative) {
      if (stop_ != nullptr && stop_()) return false;
      std::vector<Listed> entries =
          relative.empty() ? ListForWalk(openable, path, plan_)
                           : ListForWalk(Joined(openable, relative), Joined(path, relative), plan_);
      stack.push_back({std::move(relative), std::move(entries), 0, std::nullopt});
      return true;
    };
    bool going = enter(Native());
    while (going && !stack.empty()) {
      Level& level = stack.back();
      if (level.next == level.entries.size()) {
        stack.pop_back();
        continue;
      }
      Listed& entry = level.entries[level.next++];
      if (entry.isFolder) {
        going = enter(Joined(level.relative, entry.name));
        continue;
      }
      if (!level.folder) level.folder = Folder(level.relative);
      const Native relative = Joined(level.relative, entry.name);
      Add(relative, base, *level.folder, entry.isLink);
    }
    if (!going) {
      plan_.stopped = true;
      plan_.entries.resize(before);
    }
    return going;
  }

  // A PATH that is a file, or whatever else the name is: the library tells
  // what it finds.
  void AddFile(const Native& path, const Native& openable) {
    Add(path, kNoBase, Folder(Native()), IsLinkPath(openable));
  }

 private:
  std::uint32_t Folder(const Native& relative) {
    const auto [at, added] =
        folderIndex_.emplace(relative, static_cast<std::uint32_t>(plan_.folders.size()));
    if (added) plan_.folders.push_back(relative);
    return at->second;
  }

  void Add(NativeView path, std::uint32_t base, std::uint32_t folder, bool isLink) {
    const NativeView kept = plan_.arena.Add(path);
    plan_.entries.push_back(
        {kept.data(), static_cast<std::uint32_t>(kept.size()), base, folder, isLink});
  }

  Plan& plan_;
  bool (*stop_)();
  std::unordered_map<Native, std::uint32_t> folderIndex_;
};

NativeView EntryPath(const PlanEntry& entry) { return NativeView(entry.path, entry.length); }

}  // namespace

NativeView PathArena::Add(NativeView path) {
  if (kBlock - used_ < path.size()) {
    blocks_.push_back(std::make_unique<Char[]>(std::max(kBlock, path.size())));
    used_ = 0;
  }
  Char* at = blocks_.back().get() + used_;
  std::copy(path.begin(), path.end(), at);
  used_ += path.size();
  return NativeView(at, path.size());
}

Plan MakePlan(const PlanRequest& request, bool (*stop)()) {
  Plan plan;
  plan.outputDir = PathFromText(request.outputDir).native();
  if (!request.index.empty()) plan.index = PathFromText(request.index).native();
  Planner planner(plan, stop);
  for (const std::string& text : request.paths) {
    const Native path = PathFromText(text).native();
    const Native openable = OpenablePath(path);
    // A folder that cannot be listed goes to the library like any file,
    // which tells that it cannot be opened.
    std::vector<FolderEntry> probe;
    int error = 0;
    if (IsFolderPath(openable) && ListFolder(openable, probe, error)) {
      if (!planner.WalkFolder(path, openable)) return plan;
    } else {
      planner.AddFile(path, openable);
    }
  }
  return plan;
}

NativePath InputPath(const Plan& plan, std::size_t i) {
  const PlanEntry& entry = plan.entries[i];
  if (entry.base == kNoBase) return Native(EntryPath(entry));
  return Joined(plan.bases[entry.base], EntryPath(entry));
}

NativePath InputOpenPath(const Plan& plan, std::size_t i) {
  const PlanEntry& entry = plan.entries[i];
  if (entry.base == kNoBase) return OpenablePath(Native(EntryPath(entry)));
  Native relative(EntryPath(entry));
  // The extended-length form takes no forward slashes.
  if (kSeparator != '/') std::replace(relative.begin(), relative.end(), Char('/'), kSeparator);
  return Joined(plan.openBases[entry.base], relative);
}

NativePath ReportName(const Plan& plan, std::size_t i) {
  const PlanEntry& entry = plan.entries[i];
  const Native txt = fs::path(".txt").native();
  NativeView path = EntryPath(entry);
  if (entry.base == kNoBase) {
    // "a/b/song.mp3" and "a/b/" alike: the last name of the path.
    fs::path name = fs::path(Native(path)).filename();
    if (name.empty()) name = fs::path(Native(path)).parent_path().filename();
    return name.native() + txt;
  }
  std::size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1])) --start;
  return Native(path.substr(start)) + txt;
}

NativePath ReportFolderPath(const Plan& plan, std::size_t folder) {
  const Native& relative = plan.folders[folder];
  return relative.empty() ? plan.outputDir : Joined(plan.outputDir, relative);
}

NativePath ReportPath(const Plan& plan, std::size_t i) {
  return Joined(ReportFolderPath(plan, plan.entries[i].folder), ReportName(plan, i));
}

namespace {

// Names with their folders resolved, links included, as far as they exist.
// The output folder and each folder PATH are resolved once, so that a plan
// of a million files costs few calls; only inputs that are links, or PATHs
// of their own, are resolved one by one.
class Resolver {
 public:
  explicit Resolver(const Plan& plan) : plan_(plan), bases_(plan.bases.size()) {
    std::error_code error;
    current_ = fs::current_path(error);
    if (!plan.outputDir.empty()) outputDir_ = Resolved(fs::path(plan.outputDir));
  }

  std::string Report(std::size_t i) const {
    const PlanEntry& entry = plan_.entries[i];
    const Native& folder = plan_.folders[entry.folder];
    const Native inFolder = folder.empty() ? outputDir_ : Joined(outputDir_, folder);
    return NameKey(Joined(inFolder, ReportName(plan_, i)));
  }

  std::string Path(const Native& path) const { return NameKey(Resolved(fs::path(path))); }

  std::string Input(std::size_t i) {
    const PlanEntry& entry = plan_.entries[i];
    if (entry.isLink || entry.base == kNoBase) return Path(InputPath(plan_, i));
    std::optional<Native>& base = bases_[entry.base];
    if (!base) base = Resolved(fs::path(plan_.bases[entry.base]));
    return NameKey(Joined(*base, EntryPath(entry)));
  }

 private:
  // The absolute, normal name with every link that exists resolved.
  Native Resolved(const fs::path& path) const {
    const fs::path absolute = (path.is_absolute() ? path : current_ / path).lexically_normal();
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(absolute, error);
    return error ? absolute.native() : resolved.native();
  }

  const Plan& plan_;
  fs::path current_;
  Native outputDir_;
  std::vector<std::optional<Native>> bases_;
};

std::uint64_t Hash(const std::string& key) { return std::hash<std::string>{}(key); }

// Each report's key by its hash, sorted: 16 bytes an input, not its key.
struct HashedIndex {
  std::uint64_t hash;
  std::uint32_t index;
  bool operator<(const HashedIndex& other) const {
    return hash != other.hash ? hash < other.hash : index < other.index;
  }
};

}  // namespace

std::vector<std::string> Clashes(const Plan& plan) {
  Resolver resolver(plan);
  const std::size_t count = plan.entries.size();
  // Without an output folder there are no reports to clash.
  std::vector<HashedIndex> reports(plan.outputDir.empty() ? 0 : count);
  for (std::size_t i = 0; i < reports.size(); ++i) {
    reports[i] = {Hash(resolver.Report(i)), static_cast<std::uint32_t>(i)};
  }
  std::sort(reports.begin(), reports.end());
  // The first input (in the order of the run) whose report has this key.
  const auto firstWithReport = [&](std::uint64_t hash,
                                   const std::string& key) -> std::optional<std::size_t> {
    auto at = std::lower_bound(reports.begin(), reports.end(), HashedIndex{hash, 0});
    for (; at != reports.end() && at->hash == hash; ++at) {
      if (resolver.Report(at->index) == key) return at->index;
    }
    return std::nullopt;
  };

  // Two inputs with one report, told where the later one comes in the run.
  std::vector<std::pair<std::size_t, std::string>> shared;
  for (std::size_t k = 0; k + 1 < reports.size(); ++k) {
    if (reports[k].hash != reports[k + 1].hash) continue;
    std::size_t end = k + 1;
    while (end < reports.size() && reports[end].hash == reports[k].hash) ++end;
    std::vector<std::pair<std::string, std::size_t>> group;
    for (std::size_t g = k; g < end; ++g)
      group.emplace_back(resolver.Report(reports[g].index), reports[g].index);
    for (std::size_t g = 1; g < group.size(); ++g) {
      for (std::size_t f = 0; f < g; ++f) {
        if (group[f].first != group[g].first) continue;
        const std::size_t first = group[f].second;
        const std::size_t later = group[g].second;
        shared.emplace_back(
            later, Join({"'", ShownPath(InputPath(plan, first)), "' and '",
                         ShownPath(InputPath(plan, later)), "' would both be reported in '",
                         ShownPath(ReportPath(plan, later)), "'"}));
        break;
      }
    }
    k = end - 1;
  }
  std::sort(shared.begin(), shared.end());
  std::vector<std::string> clashes;
  for (auto& [at, message] : shared) clashes.push_back(std::move(message));

  // Each input is resolved once; the index is checked against the same keys.
  std::vector<std::uint64_t> inputs(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string key = resolver.Input(i);
    inputs[i] = Hash(key);
    if (const auto report = firstWithReport(inputs[i], key)) {
      clashes.push_back(
          Join({"the report on '", ShownPath(InputPath(plan, *report)),
                "' would overwrite the input '", ShownPath(InputPath(plan, i)), "'"}));
    }
  }
  if (!plan.index.empty()) {
    const std::string index = resolver.Path(plan.index);
    const std::uint64_t hash = Hash(index);
    if (const auto report = firstWithReport(hash, index)) {
      clashes.push_back(
          Join({"the index '", ShownPath(plan.index), "' would overwrite the report on '",
                ShownPath(InputPath(plan, *report)), "'"}));
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (inputs[i] == hash && resolver.Input(i) == index) {
        clashes.push_back(
            Join({"the index '", ShownPath(plan.index), "' would overwrite the input '",
                  ShownPath(InputPath(plan, i)), "'"}));
      }
    }
  }
  return clashes;
}

}  // namespace tolvanex_cli
