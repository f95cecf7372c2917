// The plan's inputs: their paths as shown and opened, and their reports.
#include "batch/plan.h"

#include <algorithm>
#include <filesystem>

namespace tolvanex_cli {
namespace {

namespace fs = std::filesystem;
using Native = NativePath;
using Char = Native::value_type;

}  // namespace

// The returned view points into a block and has no terminating null, so it must be used with its
// length and not outlive the arena.
NativeView PathArena::Add(NativeView folder, NativeView name) {
  const bool separated = !folder.empty() && !IsSeparator(folder.back());
  // A separator counts only when one is missing: "a" with "b.mp3" takes 1 + 1 + 5 characters, "a/"
  // with "b.mp3" takes 2 + 0 + 5.
  const std::size_t length = folder.size() + (separated ? 1 : 0) + name.size();
  if (kBlock - used_ < length) {
    // Growing the vector moves only the pointers, not the blocks they own, so views handed out
    // earlier stay valid.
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

NativePath InputPath(const Plan& plan, std::size_t i) {
  const PlanEntry& entry = plan.entries[i];
  if (entry.base == kNoBase) return Native(EntryPath(entry));
  return Joined(plan.bases[entry.base], EntryPath(entry));
}

namespace {

// The input's path as messages and the index show it, made in `room`.
std::string_view InputShown(const Plan& plan, std::size_t i, std::string& room) {
  if constexpr (kPathsAreUtf16) {
    room = ShownPath(InputPath(plan, i));
  } else {
    // POSIX shows a path's own bytes: the folder PATH, a separator, the rest.
    const PlanEntry& entry = plan.entries[i];
    const NativeView path = EntryPath(entry);
    room.clear();
    if (entry.base != kNoBase) {
      const NativeView base = plan.bases[entry.base];
      room.append(base.begin(), base.end());
      if (!base.empty() && !IsSeparator(base.back())) room += '/';
    }
    room.append(path.begin(), path.end());
  }
  return room;
}

}  // namespace

// Compares the whole text, which settles what equal hashes alone cannot: two paths may share one.
bool InputShownAs(const Plan& plan, std::size_t i, std::string_view shown, std::string& room) {
  return InputShown(plan, i, room) == shown;
}

// std::hash promises equal values only within one execution, so these hashes must not be stored
// for a later run.
std::uint64_t ShownHash(std::string_view shown) { return KeyHash(shown); }

std::uint64_t InputShownHash(const Plan& plan, std::size_t i, std::string& room) {
  return ShownHash(InputShown(plan, i, room));
}

NativePath InputOpenPath(const Plan& plan, std::size_t i) {
  const PlanEntry& entry = plan.entries[i];
  if (entry.base == kNoBase) return OpenablePath(Native(EntryPath(entry)));
  // A copy, because the entry's characters are const and InputPath still shows them as they were
  // found.
  Native relative(EntryPath(entry));
  // The extended-length form takes no forward slashes.
  if (kSeparator != '/') std::replace(relative.begin(), relative.end(), Char('/'), kSeparator);
  return Joined(plan.openBases[entry.base], relative);
}

// The input's own extension stays: "song.mp3" gives "song.mp3.txt". For a given "a/b/", filename()
// is empty, so the parent path "a/b" supplies "b" and the report is "b.txt".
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
  // The folders in front of the last name are dropped here; ReportPath brings the folder back
  // through `entry.folder`.
  return Native(LastName(path)) + txt;
}

NativePath ReportFolderPath(const Plan& plan, std::size_t folder) {
  const Native& relative = plan.folders[folder];
  // An empty entry stands for the output folder itself, so nothing is joined to it.
  return relative.empty() ? plan.outputDir : Joined(plan.outputDir, relative);
}

NativePath ReportPath(const Plan& plan, std::size_t i) {
  return ReportPath(plan, i, ReportName(plan, i));
}

NativePath ReportPath(const Plan& plan, std::size_t i, const NativePath& name) {
  return Joined(ReportFolderPath(plan, plan.entries[i].folder), name);
}

}  // namespace tolvanex_cli
