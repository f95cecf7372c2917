// Clashes found by the hashes of the names the file system would take for
// the same: resolved once, compared whole only where two hashes meet.
#include "batch/clashes.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <new>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "text/strings.h"

namespace tolvanex_cli {
namespace {

namespace fs = std::filesystem;
using Native = NativePath;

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

// The entry's key could end in `name`: it is a link or a PATH of its own
// (resolved, it may be named anything), or its own last name folds to it.
bool MayHaveName(const PlanEntry& entry, std::string_view name) {
  if (entry.isLink || entry.base == kNoBase) return true;
  return NameKeyIs(LastName(EntryPath(entry)), name);
}

// The inputs whose keys could end in `name`, in the order of the run: a
// million of them looked through in parts on up to `threads` threads.
std::vector<std::size_t> MayBeNamed(const Plan& plan, std::string_view name, unsigned threads) {
  const std::size_t count = plan.entries.size();
  const std::size_t parts = std::clamp<std::size_t>(count / 16384, 1, std::max(threads, 1u));
  std::vector<std::vector<std::size_t>> found(parts);
  std::atomic<bool> short_{false};  // out of memory on a thread
  const auto look = [&](std::size_t k) {
    try {
      for (std::size_t i = count * k / parts; i < count * (k + 1) / parts; ++i) {
        if (MayHaveName(plan.entries[i], name)) found[k].push_back(i);
      }
    } catch (const std::bad_alloc&) {
      short_ = true;
    }
  };
  std::vector<std::thread> others;
  for (std::size_t k = 1; k < parts; ++k) others.emplace_back(look, k);
  look(0);
  for (std::thread& other : others) other.join();
  if (short_) throw std::bad_alloc();
  std::vector<std::size_t> all;
  for (const std::vector<std::size_t>& part : found)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace

std::vector<std::string> Clashes(const Plan& plan, unsigned threads) {
  Resolver resolver(plan);
  const std::size_t count = plan.entries.size();
  // Each report's key by its hash, sorted: 16 bytes an input, not its key.
  // Without an output folder there are no reports to clash.
  std::vector<HashedIndex> reports(plan.outputDir.empty() ? 0 : count);
  for (std::size_t i = 0; i < reports.size(); ++i) {
    reports[i] = {KeyHash(resolver.Report(i)), static_cast<std::uint32_t>(i)};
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
  // Without reports, only an input of the index's own name (or a link, or a
  // PATH of its own) can be the index, and only those are resolved.
  std::vector<std::uint64_t> inputs(reports.empty() ? 0 : count);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string key = resolver.Input(i);
    inputs[i] = KeyHash(key);
    if (const auto report = firstWithReport(inputs[i], key)) {
      clashes.push_back(
          Join({"the report on '", ShownPath(InputPath(plan, *report)),
                "' would overwrite the input '", ShownPath(InputPath(plan, i)), "'"}));
    }
  }
  // The files of the run's results: neither an input, a report nor each other.
  std::vector<std::string> results;
  for (const auto& [what, path] :
       {std::pair{"the index '", &plan.index}, std::pair{"the overview '", &plan.overview}}) {
    if (path->empty()) continue;
    const std::string key = resolver.Path(*path);
    const std::uint64_t hash = KeyHash(key);
    if (const auto report = firstWithReport(hash, key)) {
      clashes.push_back(Join({what, ShownPath(*path), "' would overwrite the report on '",
                              ShownPath(InputPath(plan, *report)), "'"}));
    }
    std::vector<std::size_t> candidates;
    if (inputs.empty()) {
      candidates = MayBeNamed(plan, LastName(std::string_view(key)), threads);
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        if (inputs[i] == hash) candidates.push_back(i);
      }
    }
    for (const std::size_t i : candidates) {
      if (resolver.Input(i) == key) {
        clashes.push_back(Join({what, ShownPath(*path), "' would overwrite the input '",
                                ShownPath(InputPath(plan, i)), "'"}));
      }
    }
    if (!results.empty() && results.front() == key) {
      clashes.push_back(
          Join({"the index and the overview would be one file, '", ShownPath(*path), "'"}));
    }
    results.push_back(key);
  }
  return clashes;
}

}  // namespace tolvanex_cli
