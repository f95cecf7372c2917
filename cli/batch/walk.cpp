// The walk: folders listed on threads of their own, taken depth first.
#include "batch/walk.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/folders.h"
#include "platform/identity.h"
#include "text/strings.h"

namespace tolvanex_cli {
namespace {

using Native = NativePath;

constexpr std::size_t kNotAsked = static_cast<std::size_t>(-1);

// An entry of a folder being walked: its key and its name are runs of
// its listing's bytes.
struct Listed {
  std::size_t key;  // its name's bytes (UTF-8 on Windows), a folder's followed by the separator
  std::size_t keyLength;
  std::size_t name;
  std::size_t nameLength;
  bool isFolder;
  bool isLink;
  std::size_t below = kNotAsked;  // a folder's slot in its listing's `below`
};

struct Slot;

// A folder's listing as the walk takes it, and the message for a folder
// that could not be read. The entries' keys and names are held in one
// run each, so that a listing is let go in a few frees, not two an entry:
// the walk lets go on its thread what a lister made on another.
struct Listing {
  std::vector<Listed> entries;
  std::string keys;
  Native names;
  std::string unreadable;
  std::vector<std::shared_ptr<Slot>> below;  // its folders', once they are queued

  std::string_view Key(const Listed& entry) const {
    return std::string_view(keys).substr(entry.key, entry.keyLength);
  }
  NativeView Name(const Listed& entry) const {
    return NativeView(names).substr(entry.name, entry.nameLength);
  }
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
  for (const FolderEntry& entry : entries) {
    if (entry.isFolder && entry.isLink) continue;
    if (!entry.isFolder && !EndsWithIgnoringCase(NativeView(entry.name), ".mp3")) continue;
    const std::size_t key = listing.keys.size();
    if constexpr (kPathsAreUtf16) {
      listing.keys += ShownPath(entry.name);
    } else {
      listing.keys.append(entry.name.begin(), entry.name.end());
    }
    if (entry.isFolder) listing.keys += static_cast<char>(kSeparator);
    const std::size_t name = listing.names.size();
    listing.names += entry.name;
    listed.push_back(
        {key, listing.keys.size() - key, name, entry.name.size(), entry.isFolder, entry.isLink});
  }
  std::sort(listed.begin(), listed.end(), [&listing](const Listed& a, const Listed& b) {
    return listing.Key(a) < listing.Key(b);
  });
  return listing;
}

// A folder to be listed, and its listing once made: held by the listing
// it is in and, until a thread takes it, by the lister's stack.
struct Slot {
  enum State { kQueued, kListing, kListed, kDropped };
  Native openable;
  Native shown;
  std::vector<std::uint32_t> order;  // its place in the walk: each folder's among its folder's
  std::atomic<int> state{kQueued};
  bool forgotten = false;  // the walk will not take it (under the lister's lock)
  Listing listing;         // once listed
};

// Folders listed on threads of their own, ahead of the walk that takes
// them in its order: a library's folders are read many at once, which a
// disk (or a file system's own locks) serves faster than one by one. Each
// listing made queues its folders at once, and the threads take the
// folders queued in the walk's order, so that the listings the walk meets
// next are made first, at most so many ahead of it. The walk takes a
// listing made without the lock, and lists a folder itself when no thread
// has begun it.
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

  // Queues the folders of `listing`, the listing of the folder `openable`
  // (shown as `shown`) at `order` in the walk, for the threads.
  void Queue(Listing& listing, const Native& openable, const Native& shown,
             const std::vector<std::uint32_t>& order) {
    MakeSlots(listing, openable, shown, order);
    std::size_t queued = 0;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      queued = Push(listing.below);
    }
    Wake(queued);
  }

  // The listing of `slot`, and whether its folders are queued: taken when
  // a thread made it, listed here when none has begun it, else waited for.
  Listing Take(Slot& slot, bool& queued) {
    int state = Slot::kQueued;
    if (slot.state.compare_exchange_strong(state, Slot::kListing)) {
      queued = false;
      return ListForWalk(slot.openable, slot.shown);
    }
    if (state != Slot::kListed) {
      std::unique_lock<std::mutex> hold(lock_);
      wanted_ = &slot;
      listed_.wait(hold, [&slot] { return slot.state.load() == Slot::kListed; });
      wanted_ = nullptr;
    }
    // A thread waits at the most listings ahead until one is taken: one
    // is woken for it.
    if (ahead_.fetch_sub(1) == kMostAhead) {
      { const std::lock_guard<std::mutex> hold(lock_); }
      work_.notify_one();
    }
    queued = true;
    return std::move(slot.listing);
  }

  // A folder the walk leaves out: not listed, nor are its folders, where
  // a thread has not already done so.
  void Forget(Slot& slot) {
    const std::lock_guard<std::mutex> hold(lock_);
    ForgetHeld(slot);
  }

 private:
  // Each folder of `listing` a slot, in its order.
  static void MakeSlots(Listing& listing, const Native& openable, const Native& shown,
                        const std::vector<std::uint32_t>& order) {
    for (Listed& entry : listing.entries) {
      if (!entry.isFolder) continue;
      const NativeView name = listing.Name(entry);
      auto slot = std::make_shared<Slot>();
      slot->openable = Joined(openable, name);
      slot->shown = Joined(shown, name);
      slot->order.reserve(order.size() + 1);
      slot->order.assign(order.begin(), order.end());
      slot->order.push_back(static_cast<std::uint32_t>(listing.below.size()));
      entry.below = listing.below.size();
      listing.below.push_back(std::move(slot));
    }
  }

  // Whether `a` comes after `b` in the walk: the heap's first is the
  // walk's next.
  static bool Later(const std::shared_ptr<Slot>& a, const std::shared_ptr<Slot>& b) {
    return a->order > b->order;
  }

  // The slots onto the stack, in the walk's order, with a thread started for
  // each that waits beyond the next, which the walk may list itself: how
  // many. Under the lock.
  std::size_t Push(const std::vector<std::shared_ptr<Slot>>& slots) {
    for (const std::shared_ptr<Slot>& slot : slots) {
      stack_.push_back(slot);
      std::push_heap(stack_.begin(), stack_.end(), Later);
    }
    while (!stopping_ && threads_.size() < most_ && stack_.size() > idle_ + 1) {
      threads_.emplace_back([this] { Work(); });
      ++idle_;
    }
    return slots.size();
  }

  // A thread woken for each folder queued, as many as sleep.
  void Wake(std::size_t queued) {
    for (; queued > 0; --queued) work_.notify_one();
  }

  void ForgetHeld(Slot& slot) {
    slot.forgotten = true;
    int state = Slot::kQueued;
    if (slot.state.compare_exchange_strong(state, Slot::kDropped)) return;
    if (state != Slot::kListed) return;  // its thread sees `forgotten`
    // Listed and counted as ahead: no more, and its own folders with it.
    if (ahead_.fetch_sub(1) == kMostAhead) work_.notify_one();
    for (const std::shared_ptr<Slot>& below : slot.listing.below) ForgetHeld(*below);
  }

  void Work() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      work_.wait(hold,
                 [this] { return stopping_ || (!stack_.empty() && ahead_.load() < kMostAhead); });
      if (stopping_) return;
      std::pop_heap(stack_.begin(), stack_.end(), Later);
      const std::shared_ptr<Slot> slot = std::move(stack_.back());
      stack_.pop_back();
      int state = Slot::kQueued;
      // Taken by the walk, or left out.
      if (!slot->state.compare_exchange_strong(state, Slot::kListing)) continue;
      --idle_;
      hold.unlock();
      Listing listing = ListForWalk(slot->openable, slot->shown);
      MakeSlots(listing, slot->openable, slot->shown, slot->order);
      hold.lock();
      ++idle_;
      std::size_t queued = 0;
      if (!slot->forgotten) {
        // Its folders are queued at once, before the walk meets them: the
        // walk enters a folder's first folder as soon as it has its listing.
        queued = Push(listing.below);
        ahead_.fetch_add(1);
      }
      slot->listing = std::move(listing);
      slot->state.store(Slot::kListed);
      const bool wanted = wanted_ == slot.get();
      // The woken are told after the lock is let go, so that none of them
      // wakes only to wait for it.
      hold.unlock();
      if (wanted) listed_.notify_one();
      // The others sleep on while this one takes the first of them.
      Wake(queued > 0 ? queued - 1 : 0);
      hold.lock();
    }
  }

  // Listings made and not yet taken by the walk, at most: the threads
  // wait there.
  static constexpr std::size_t kMostAhead = 256;

  std::mutex lock_;
  std::condition_variable work_;
  std::condition_variable listed_;
  std::vector<std::shared_ptr<Slot>> stack_;
  std::vector<std::thread> threads_;
  std::atomic<std::size_t> ahead_{0};  // listings made and not taken
  const std::size_t most_;             // threads at most
  std::size_t idle_ = 0;               // threads waiting for a folder
  const Slot* wanted_ = nullptr;       // the listing the walk waits for
  bool stopping_ = false;
};

// What the walk of one folder PATH meets of the other PATHs, by the key of
// the folder below it that holds them, then by the key of their name: an
// entry an earlier PATH took, left out; or a later PATH, reached here.
struct Meeting {
  bool isFolder;
  bool leaveOut;
  std::size_t path;  // the later PATH reached
};
using Meetings = std::unordered_map<std::string, std::unordered_multimap<std::string, Meeting>>;

class Planner {
 public:
  Planner(Plan& plan, bool (*stop)(), unsigned listers)
      : plan_(plan), stop_(stop), lister_(listers) {}

  // Every file under the folder PATH `path`, whose own listing is `top`,
  // depth first, but for what `meetings` leaves out; the later PATHs it
  // meets are marked in `reached`. False when stopped.
  bool WalkFolder(const Native& path, const Native& openable, Listing top, const Meetings& meetings,
                  std::vector<char>& reached) {
    const auto base = static_cast<std::uint32_t>(plan_.bases.size());
    plan_.bases.push_back(path);
    plan_.openBases.push_back(openable);
    const std::size_t before = plan_.entries.size();
    struct Level {
      Native relative;  // the folder below the PATH
      Listing listing;  // its entries
      std::size_t next = 0;
      std::optional<std::uint32_t> folder;  // its report folder, once a file needs it
    };
    std::vector<Level> stack;
    const auto enter = [&](Native relative, Slot* slot) {
      if (stop_ != nullptr && stop_()) return false;
      Listing listing;
      bool queued = false;
      if (slot == nullptr) {
        listing = std::move(top);
      } else {
        listing = lister_.Take(*slot, queued);
      }
      if (!listing.unreadable.empty()) plan_.unreadable.push_back(std::move(listing.unreadable));
      if (!meetings.empty()) Meet(meetings, relative, listing, reached);
      if (!queued) {
        if (slot == nullptr) {
          lister_.Queue(listing, openable, path, {});
        } else {
          lister_.Queue(listing, slot->openable, slot->shown, slot->order);
        }
      }
      stack.push_back({std::move(relative), std::move(listing), 0, std::nullopt});
      return true;
    };
    bool going = enter(Native(), nullptr);
    while (going && !stack.empty()) {
      Level& level = stack.back();
      if (level.next == level.listing.entries.size()) {
        stack.pop_back();
        continue;
      }
      Listed& entry = level.listing.entries[level.next++];
      if (entry.isFolder) {
        // The slot is held here: entering may move the level.
        const std::shared_ptr<Slot> slot = level.listing.below[entry.below];
        going = enter(Joined(level.relative, level.listing.Name(entry)), slot.get());
        continue;
      }
      if (!level.folder) level.folder = Folder(level.relative);
      Add(level.relative, level.listing.Name(entry), base, *level.folder, entry.isLink);
    }
    // Listings queued and not taken go with the lister.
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
  // Leaves out of a folder's entries those an earlier PATH took, and marks
  // the later PATHs among them as reached.
  void Meet(const Meetings& meetings, const Native& relative, Listing& listing,
            std::vector<char>& reached) {
    const auto here = meetings.find(NameKey(relative));
    if (here == meetings.end()) return;
    std::vector<Listed>& entries = listing.entries;
    const auto kept = std::remove_if(entries.begin(), entries.end(), [&](const Listed& entry) {
      bool leaveOut = false;
      const auto [from, to] = here->second.equal_range(NameKey(Native(listing.Name(entry))));
      for (auto met = from; met != to; ++met) {
        if (met->second.isFolder != entry.isFolder) continue;
        if (met->second.leaveOut) {
          leaveOut = true;
        } else {
          reached[met->second.path] = 1;
        }
      }
      if (leaveOut && entry.below != kNotAsked) lister_.Forget(*listing.below[entry.below]);
      return leaveOut;
    });
    entries.erase(kept, entries.end());
  }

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
  std::unordered_map<Native, std::uint32_t> folderIndex_;
};

// A PATH as the walk takes it.
struct Argument {
  Native path;
  Native openable;
  bool isFolder;
};

// The last `depth` names of a resolved path: the path below its folder
// `depth` levels up.
NativeView LastNames(NativeView path, std::size_t depth) {
  std::size_t start = path.size();
  for (std::size_t n = 0; n < depth; ++n) {
    if (n > 0) --start;  // the separator before the name passed
    while (start > 0 && !IsSeparator(path[start - 1])) --start;
  }
  return path.substr(start);
}

// Where each PATH is, as the file system knows it: a folder PATH is its
// folder, links and all resolved; a file PATH is its name in its folder,
// resolved likewise (a link of its own is an entry, as in the walk). From
// these, which PATHs lie inside which, and which are one entry.
class Overlaps {
 public:
  explicit Overlaps(const std::vector<Argument>& arguments)
      : places_(arguments.size()), inside_(arguments.size()), same_(arguments.size()) {
    for (std::size_t k = 0; k < arguments.size(); ++k) Locate(arguments[k], places_[k]);
    std::unordered_multimap<FileIdentity, std::size_t, FileIdentityHash> folders;
    for (std::size_t k = 0; k < places_.size(); ++k) {
      if (places_[k].isFolder && places_[k].chain != kNone) folders.emplace(Chain(k)[0], k);
    }
    std::unordered_map<std::string, std::size_t> files;  // each file entry's first PATH
    for (std::size_t k = 0; k < places_.size(); ++k) {
      const Place& place = places_[k];
      if (!place.isFolder && !place.entryKey.empty()) {
        const auto [first, added] = files.emplace(place.entryKey, k);
        if (!added) same_[first->second].push_back(k);
      }
      if (place.chain == kNone || folders.empty()) continue;
      const std::vector<FileIdentity>& chain = Chain(k);
      for (std::size_t depth = 0; depth < chain.size(); ++depth) {
        const auto [from, to] = folders.equal_range(chain[depth]);
        for (auto folder = from; folder != to; ++folder) {
          const std::size_t j = folder->second;
          if (j == k) continue;
          if (place.isFolder && depth == 0) {
            if (j < k) same_[j].push_back(k);
          } else {
            inside_[j].push_back({k, depth});
          }
        }
      }
    }
  }

  // The later PATHs that name the entry PATH `k` names.
  const std::vector<std::size_t>& Same(std::size_t k) const { return same_[k]; }

  // What the walk of the folder PATH `j` meets of the PATHs inside it:
  // those before it that were taken are left out, those after it reached.
  Meetings MeetingsOf(std::size_t j, const std::vector<char>& taken) const {
    Meetings meetings;
    for (const auto& [k, depth] : inside_[j]) {
      if (k < j && taken[k] == 0) continue;
      const Place& place = places_[k];
      const NativeView below = LastNames(place.folder, depth);
      NativeView folder = below;
      Native name = place.name;
      if (place.isFolder) {  // met as an entry of the folder above it
        name = Native(LastName(below));
        folder = below.substr(0, below.size() - name.size());
        if (!folder.empty()) folder.remove_suffix(1);
      }
      meetings[NameKey(Native(folder))].emplace(NameKey(name), Meeting{place.isFolder, k < j, k});
    }
    return meetings;
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  struct Place {
    bool isFolder = false;
    Native folder;              // resolved: the folder PATH, or the file PATH's folder
    Native name;                // a file PATH's name in it
    std::size_t chain = kNone;  // the identities of the folder and of those it is in
    std::string entryKey;       // a file PATH's key: the same for one entry
  };

  const std::vector<FileIdentity>& Chain(std::size_t k) const { return chains_[places_[k].chain]; }

  void Locate(const Argument& argument, Place& place) {
    place.isFolder = argument.isFolder;
    if (argument.isFolder) {
      if (std::optional<Native> resolved = ResolvedPath(argument.openable)) {
        place.folder = std::move(*resolved);
      }
    } else {
      const std::filesystem::path path(argument.path);
      const std::filesystem::path name = path.filename();
      if (name.empty() || name == "." || name == "..") return;
      place.name = name.native();
      Native given = path.parent_path().native();
      if (given.empty()) given = Native(1, '.');
      auto [at, added] = resolvedFolders_.try_emplace(given);
      if (added) at->second = ResolvedPath(OpenablePath(given));
      if (at->second) {
        place.folder = *at->second;
      } else {
        // A folder that is not there: the PATH's own spelling tells its entry.
        std::error_code error;
        place.entryKey = '\0' + NameKey(std::filesystem::absolute(path, error).lexically_normal());
        return;
      }
    }
    if (place.folder.empty()) return;
    place.chain = ChainOf(place.folder);
    if (place.chain != kNone && !argument.isFolder) {
      const FileIdentity& folder = chains_[place.chain][0];
      place.entryKey = Join({std::to_string(folder.volume), ":", std::to_string(folder.fileHigh),
                             ":", std::to_string(folder.file), "/", NameKey(place.name)});
    }
  }

  // The identities of a resolved folder and of each folder above it up to
  // the root, made once for each folder.
  std::size_t ChainOf(const Native& resolved) {
    const auto [at, added] = chainIndex_.try_emplace(resolved, chains_.size());
    if (!added) return at->second;
    std::vector<FileIdentity> chain;
    NativeView folder = resolved;
    const std::size_t root = RootLength(folder);
    for (;;) {
      const std::optional<FileIdentity> identity = IdentityOf(Native(folder));
      if (!identity) break;
      chain.push_back(*identity);
      if (folder.size() <= root) break;
      const std::size_t name = folder.size() - LastName(folder).size();
      if (name == 0) break;
      folder = folder.substr(0, std::max(name - 1, root));
    }
    if (chain.empty()) {
      chainIndex_.erase(at);
      return kNone;
    }
    chains_.push_back(std::move(chain));
    return at->second;
  }

  std::vector<Place> places_;
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> inside_;  // PATH and depth
  std::vector<std::vector<std::size_t>> same_;
  std::unordered_map<Native, std::optional<Native>> resolvedFolders_;  // by the folder as given
  std::unordered_map<Native, std::size_t> chainIndex_;
  std::vector<std::vector<FileIdentity>> chains_;
};

}  // namespace

Plan MakePlan(const PlanRequest& request, bool (*stop)(), unsigned listers) {
  Plan plan;
  plan.outputDir = PathFromText(request.outputDir).native();
  if (!request.index.empty()) plan.index = PathFromText(request.index).native();
  if (!request.overview.empty()) plan.overview = PathFromText(request.overview).native();
  std::vector<Argument> arguments;
  arguments.reserve(request.paths.size());
  for (const std::string& text : request.paths) {
    Native path = PathFromText(text).native();
    Native openable = OpenablePath(path);
    const bool isFolder = IsFolderPath(openable);
    arguments.push_back({std::move(path), std::move(openable), isFolder});
  }
  // An entry reached twice is one input, where it is first reached: a PATH
  // another PATH's walk reached is left out, and the walk of a folder leaves
  // out what the PATHs before it took.
  const Overlaps overlaps(arguments);
  std::vector<char> reached(arguments.size(), 0);
  std::vector<char> taken(arguments.size(), 0);
  Planner planner(plan, stop, listers > 0 ? listers : 1);
  for (std::size_t k = 0; k < arguments.size(); ++k) {
    if (reached[k] != 0) continue;
    const auto& [path, openable, isFolder] = arguments[k];
    taken[k] = 1;
    for (const std::size_t same : overlaps.Same(k)) reached[same] = 1;
    // A folder that cannot be listed goes to the library like any file,
    // which tells that it cannot be opened.
    if (isFolder) {
      Listing top = ListForWalk(openable, path);
      if (top.unreadable.empty()) {
        if (!planner.WalkFolder(path, openable, std::move(top), overlaps.MeetingsOf(k, taken),
                                reached)) {
          return plan;
        }
        continue;
      }
    }
    planner.AddFile(path, openable);
  }
  return plan;
}

}  // namespace tolvanex_cli
