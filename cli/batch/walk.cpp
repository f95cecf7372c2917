// The walk: folders listed on threads of their own, taken depth first.
#include "batch/walk.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/folders.h"
#include "text/strings.h"

namespace tolvanex_cli {
namespace {

using Native = NativePath;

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
  if (const Problem problem = ListFolder(openable, entries); problem.Any()) {
    listing.unreadable = Join({"cannot read folder '", ShownPath(shown), "': ", problem.Reason()});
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

}  // namespace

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

}  // namespace tolvanex_cli
