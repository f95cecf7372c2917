// Folders: listing them for the walk, and opening the report folders one
// name at a time, never through a link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/problem.h"
#include "tolvanex/report_call.h"

namespace tolvanex_cli {

// An entry of a folder: a folder (or a link to one) or anything else; and
// whether it is a symbolic link (on Windows any reparse point, such as a
// junction), through which the walk never descends.
struct FolderEntry {
  NativePath name;
  bool isFolder;
  bool isLink;
};

// Lists the folder at the openable path `path`, "." and ".." left out, into
// `entries`; what was read before a failure stays there.
Problem ListFolder(const NativePath& path, std::vector<FolderEntry>& entries);

// What an openable path names: a folder (following links), and a link.
bool IsFolderPath(const NativePath& path);
bool IsLinkPath(const NativePath& path);

// An open folder: on POSIX a descriptor, in which files are made by name;
// on Windows a handle that keeps the folder in place, and its openable path.
struct Folder {
  std::intptr_t handle = -1;
  NativePath path;
};

// Makes the output folder with its parents as needed (links on its way are
// followed: the user named them), opens it and checks that files can be
// made in it.
Problem OpenOutputFolder(const NativePath& path, Folder& folder);

// Opens the folder `name` in `parent`, making it when it is missing; never
// through a symbolic link or junction.
Problem OpenFolderIn(const Folder& parent, const NativePath& name, Folder& folder);

void CloseFolder(Folder& folder);

// The name the file `name` in `folder` is opened by: the name itself on
// POSIX (with the folder's descriptor), the whole openable path on Windows.
NativePath NameInFolder(const Folder& folder, const NativePath& name);

// The size and last modification of the file `name` in `folder`, never
// through a link; not examined when it cannot be, or is not a plain file.
tolvanex::InputFacts ExamineFileIn(const Folder& folder, const NativePath& name);

// Removes the temporaries in `folder` that a killed run left: the plain
// files named ".NAME.<digits>.tmp" whose NAME `ours` accepts, and only
// those no one holds (a run holds each of its own, locked, until it is put
// in place). How many were removed.
std::size_t RemoveLeftTemporaries(const Folder& folder,
                                  const std::function<bool(NativeView name)>& ours);

// Opens the existing folder `path` (links on its way followed) to clean it.
Problem OpenFolderAt(const NativePath& path, Folder& folder);

// ExamineFileIn's facts of the plain file `name` in `folder`, and its last
// `tailBytes` bytes (all of it, when shorter) in `tail`, from one opening
// where the platform can.
tolvanex::InputFacts ExamineFileWithTailIn(const Folder& folder, const NativePath& name,
                                           std::size_t tailBytes, std::string& tail);

}  // namespace tolvanex_cli
