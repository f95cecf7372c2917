#include "batch_plan.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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

constexpr std::size_t kNotAsked = static_cast<std::size_t>(-1);

// An entry of a folder being walked.
struct Listed {
  std::string key;  // its name's bytes (UTF-8 on Windows), a folder's followed by the separator
  Native name;
  bool isFolder;
  bool isLink;
  std::size_t request = kNotAsked;  // a folder's listing, once asked for
};

// A folder's listing as the walk takes it, and the message for a folder
// that could not be read.
struct Listing {
  std::vector<Listed> entries;
  std::string unreadable;
};

// A folder's entries that the walk takes: folders that are not links, and
// files whose names end in .mp3 (links to files included), sorted so that
// a depth-first walk meets the files in the order of their whole paths'
// bytes.
Listing ListForWalk(const Native& openable, const Native& shown) {
  Listing listing;
  std::vector<FolderEntry> entries;
  int error = 0;
  if (!ListFolder(openable, entries, error)) {
    listing.unreadable =
        Join({"cannot read folder '", ShownPath(shown), "': ", tolvanex::SystemMessage(error)});
  }
  std::vector<Listed>& listed = listing.entries;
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
  return listing;
}

// Folders listed on threads of their own, ahead of the walk that takes
// them in its order: a library's folders are read many at once, which a
// disk (or a file system's own locks) serves faster than one by one. The
// folders asked for last are listed first: they are the ones the walk meets
// next.
class Lister {
 public:
  // Threads are started as folders wait for them, up to `threads` - 1
  // beside the walk's own: a library of one folder starts none.
  explicit Lister(unsigned threads) : most_(threads > 0 ? threads - 1 : 0) {}
  ~Lister() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  Lister(const Lister&) = delete;
  Lister& operator=(const Lister&) = delete;

  struct Request {
    std::size_t* id;  // where the request's id goes
    Native openable;
    Native shown;
  };

  // Asks for folders in the order the walk meets them.
  void Ask(std::vector<Request>& requests) {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      for (auto request = requests.rbegin(); request != requests.rend(); ++request) {
        *request->id = next_;
        stack_.push_back({next_++, std::move(request->openable), std::move(request->shown)});
      }
      // The walk lists the next folder itself; the others want a thread.
      while (threads_.size() < most_ && stack_.size() > idle_ + 1) {
        threads_.emplace_back([this] { Work(); });
        ++idle_;
      }
    }
    requests.clear();
    if (!threads_.empty()) work_.notify_all();  // each takes one, or waits again
  }

  // The listing asked for as `id`; listed here when no thread has taken it.
  Listing Take(std::size_t id) {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      const auto done = results_.find(id);
      if (done != results_.end()) {
        Listing listing = std::move(done->second);
        results_.erase(done);
        return listing;
      }
      const auto waiting = std::find_if(stack_.rbegin(), stack_.rend(),
                                        [id](const Queued& r) { return r.id == id; });
      if (waiting != stack_.rend()) {
        Queued request = std::move(*waiting);
        stack_.erase(std::next(waiting).base());
        hold.unlock();
        return ListForWalk(request.openable, request.shown);
      }
      listed_.wait(hold);
    }
  }

 private:
  struct Queued {
    std::size_t id;
    Native openable;
    Native shown;
  };

  void Work() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      work_.wait(hold, [this] { return stopping_ || !stack_.empty(); });
      if (stopping_) return;
      Queued request = std::move(stack_.back());
      stack_.pop_back();
      --idle_;
      hold.unlock();
      Listing listing = ListForWalk(request.openable, request.shown);
      hold.lock();
      results_.emplace(request.id, std::move(listing));
      ++idle_;
      listed_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable work_;
  std::condition_variable listed_;
  std::vector<Queued> stack_;
  std::unordered_map<std::size_t, Listing> results_;
  std::vector<std::thread> threads_;
  const std::size_t most_;  // threads at most
  std::size_t idle_ = 0;    // threads waiting for a folder
  std::size_t next_ = 0;
  bool stopping_ = false;
};

class Planner {
 public:
  Planner(Plan& plan, bool (*stop)(), unsigned listers)
      : plan_(plan),
        stop_(stop),
        lister_(listers),
        ahead_(listers > 1 ? std::size_t{4} * listers : 0),
        perLevel_(listers) {}

  // Every file under the folder PATH `path`, whose own listing is `top`,
  // depth first. False when stopped.
  bool WalkFolder(const Native& path, const Native& openable, Listing top) {
    const auto base = static_cast<std::uint32_t>(plan_.bases.size());
    plan_.bases.push_back(path);
    plan_.openBases.push_back(openable);
    const std::size_t before = plan_.entries.size();
    struct Level {
      Native relative;  // the folder below the PATH
      std::vector<Listed> entries;
      std::size_t next = 0;
      std::size_t asked = 0;                // entries before it were looked at to be asked for
      std::size_t inFlight = 0;             // its folders asked for and not yet entered
      std::optional<std::uint32_t> folder;  // its report folder, once a file needs it
    };
    std::vector<Level> stack;
    std::size_t outstanding = 0;
    std::vector<Lister::Request> requests;
    // The folders the walk meets next are asked for ahead, a few of each
    // level and so many in all: the subfolders of the folder entered, then
    // the next ones of those above.
    const auto askAhead = [&] {
      for (auto level = stack.rbegin(); level != stack.rend() && outstanding < ahead_; ++level) {
        for (; level->asked < level->entries.size() && outstanding < ahead_ &&
               level->inFlight < perLevel_;
             ++level->asked) {
          Listed& entry = level->entries[level->asked];
          if (!entry.isFolder || level->asked < level->next) continue;
          const Native relative = Joined(level->relative, entry.name);
          requests.push_back({&entry.request, Joined(openable, relative), Joined(path, relative)});
          ++outstanding;
          ++level->inFlight;
        }
      }
      if (!requests.empty()) lister_.Ask(requests);
    };
    const auto enter = [&](Native relative, std::size_t request) {
      if (stop_ != nullptr && stop_()) return false;
      Listing listing;
      if (relative.empty()) {
        listing = std::move(top);
      } else if (request == kNotAsked) {
        listing = ListForWalk(Joined(openable, relative), Joined(path, relative));
      } else {
        listing = lister_.Take(request);
        --outstanding;
      }
      if (!listing.unreadable.empty()) plan_.unreadable.push_back(std::move(listing.unreadable));
      stack.push_back({std::move(relative), std::move(listing.entries), 0, 0, 0, std::nullopt});
      askAhead();
      return true;
    };
    bool going = enter(Native(), kNotAsked);
    while (going && !stack.empty()) {
      Level& level = stack.back();
      if (level.next == level.entries.size()) {
        stack.pop_back();
        continue;
      }
      Listed& entry = level.entries[level.next++];
      if (entry.isFolder) {
        const std::size_t request = entry.request;
        if (request != kNotAsked) --level.inFlight;
        going = enter(Joined(level.relative, entry.name), request);
        continue;
      }
      if (!level.folder) level.folder = Folder(level.relative);
      Add(level.relative, entry.name, base, *level.folder, entry.isLink);
    }
    // Listings asked for and not taken go with the lister.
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
    Add(NativeView(), path, base, folder, isLink);
  }

  // `name` in the folder `relative` below the base, kept as one path.
  void Add(NativeView relative, NativeView name, std::uint32_t base, std::uint32_t folder,
           bool isLink) {
    const NativeView kept = plan_.arena.Add(relative, name);
    plan_.entries.push_back(
        {kept.data(), static_cast<std::uint32_t>(kept.size()), base, folder, isLink});
  }

  Plan& plan_;
  bool (*stop_)();
  Lister lister_;
  std::size_t ahead_;
  std::size_t perLevel_;
  std::unordered_map<Native, std::uint32_t> folderIndex_;
};

NativeView EntryPath(const PlanEntry& entry) { return NativeView(entry.path, entry.length); }

}  // namespace

NativeView PathArena::Add(NativeView folder, NativeView name) {
  const bool separated = !folder.empty() && !IsSeparator(folder.back());
  const std::size_t length = folder.size() + (separated ? 1 : 0) + name.size();
  if (kBlock - used_ < length) {
    blocks_.push_back(std::make_unique<Char[]>(std::max(kBlock, length)));
    used_ = 0;
  }
  Char* const start = blocks_.back().get() + used_;
  Char* at = std::copy(folder.begin(), folder.end(), start);
  if (separated) *at++ = kSeparator;
  std::copy(name.begin(), name.end(), at);
  used_ += length;
  return NativeView(start, length);
}

Plan MakePlan(const PlanRequest& request, bool (*stop)(), unsigned listers) {
  Plan plan;
  plan.outputDir = PathFromText(request.outputDir).native();
  if (!request.index.empty()) plan.index = PathFromText(request.index).native();
  if (!request.overview.empty()) plan.overview = PathFromText(request.overview).native();
  Planner planner(plan, stop, listers > 0 ? listers : 1);
  for (const std::string& text : request.paths) {
    const Native path = PathFromText(text).native();
    const Native openable = OpenablePath(path);
    // A folder that cannot be listed goes to the library like any file,
    // which tells that it cannot be opened.
    if (IsFolderPath(openable)) {
      Listing top = ListForWalk(openable, path);
      if (top.unreadable.empty()) {
        if (!planner.WalkFolder(path, openable, std::move(top))) return plan;
        continue;
      }
    }
    planner.AddFile(path, openable);
  }
  return plan;
}

NativePath InputPath(const Plan& plan, std::size_t i) {
  const PlanEntry& entry = plan.entries[i];
  if (entry.base == kNoBase) return Native(EntryPath(entry));
  return Joined(plan.bases[entry.base], EntryPath(entry));
}

namespace {

// The input's path as messages and the index show it, in a buffer each
// thread keeps until its next call. POSIX shows a path's own bytes: the
// folder PATH, a separator, the rest.
std::string_view InputShownBytes(const Plan& plan, std::size_t i) {
  thread_local std::string shown;
  if constexpr (kPathsAreUtf16) {
    shown = ShownPath(InputPath(plan, i));
  } else {
    const PlanEntry& entry = plan.entries[i];
    const NativeView path = EntryPath(entry);
    shown.clear();
    if (entry.base != kNoBase) {
      const NativeView base = plan.bases[entry.base];
      shown.append(base.begin(), base.end());
      if (!base.empty() && !IsSeparator(base.back())) shown += '/';
    }
    shown.append(path.begin(), path.end());
  }
  return shown;
}

}  // namespace

bool InputShownAs(const Plan& plan, std::size_t i, std::string_view shown) {
  return InputShownBytes(plan, i) == shown;
}

std::uint64_t ShownHash(std::string_view shown) { return KeyHash(shown); }

std::uint64_t InputShownHash(const Plan& plan, std::size_t i) {
  return ShownHash(InputShownBytes(plan, i));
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
  return ReportPath(plan, i, ReportName(plan, i));
}

NativePath ReportPath(const Plan& plan, std::size_t i, const NativePath& name) {
  return Joined(ReportFolderPath(plan, plan.entries[i].folder), name);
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

// The last name in a key (a path folded by NameKey).
std::string_view LastNameOfKey(std::string_view key) {
  const std::size_t slash = key.find_last_of(kPathsAreUtf16 ? "\\/" : "/");
  return slash == std::string_view::npos ? key : key.substr(slash + 1);
}

// The entry's key could end in `name`: it is a link or a PATH of its own
// (resolved, it may be named anything), or its own last name folds to it.
bool MayHaveName(const PlanEntry& entry, std::string_view name) {
  if (entry.isLink || entry.base == kNoBase) return true;
  const NativeView path = EntryPath(entry);
  std::size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1])) --start;
  return NameKey(Native(path.substr(start))) == name;
}

}  // namespace

std::vector<std::string> Clashes(const Plan& plan) {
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
    const std::string_view name = LastNameOfKey(key);
    for (std::size_t i = 0; i < count; ++i) {
      const bool candidate =
          inputs.empty() ? MayHaveName(plan.entries[i], name) : inputs[i] == hash;
      if (candidate && resolver.Input(i) == key) {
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
