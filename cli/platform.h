// What the tool does differently on POSIX and on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolvanex/report_call.h"
#include "tolvanex/tolvanex.h"

namespace tolvanex_cli {

using PathString = std::basic_string<TolvanexPathChar>;
// A path in the platform's own form: bytes on POSIX, UTF-16 on Windows.
using NativePath = std::filesystem::path::string_type;

// Windows names are UTF-16: a lone surrogate in one shows in the three-byte
// form UTF-8 would give it (WTF-8).
inline constexpr bool kPathsAreUtf16 = sizeof(NativePath::value_type) == 2;

// A path given as UTF-8 text (a command-line argument).
std::filesystem::path PathFromText(const std::string& utf8);

// A path as the library's export takes it; empty when it has no UTF-16 form
// (a POSIX file name that is not UTF-8).
std::optional<PathString> LibraryPath(const NativePath& path);

// A path as messages and the index show it: the name's own bytes on POSIX
// (UTF-8 or not), UTF-8 on Windows (WTF-8 for a lone surrogate).
std::string ShownPath(const NativePath& path);

// The form of a path that opens whatever its length: on Windows the
// extended-length form of its absolute path (\\?\C:\..., \\?\UNC\...); on
// POSIX the path itself.
NativePath OpenablePath(const NativePath& path);

// A key under which two paths compare equal when the file system takes them
// for the same name: on Windows letter case is ignored as the system's
// ordinal case-insensitive comparison ignores it, non-ASCII letters too.
std::string NameKey(const NativePath& path);

// An entry of a folder: a folder (or a link to one) or anything else; and
// whether it is a symbolic link (on Windows any reparse point, such as a
// junction), through which the walk never descends.
struct FolderEntry {
  NativePath name;
  bool isFolder;
  bool isLink;
};

// Lists the folder at the openable path `path`, "." and ".." left out.
// False, with the system's code in `error`, when it cannot be read (what
// was read before stays in `entries`).
bool ListFolder(const NativePath& path, std::vector<FolderEntry>& entries, int& error);

// What an openable path names: a folder (following links), and a link.
bool IsFolderPath(const NativePath& path);
bool IsLinkPath(const NativePath& path);

bool IsTerminal(std::FILE* stream);

// The processors the tool may run on (its affinity, as a container or
// taskset limits it); at least 1.
unsigned UsableProcessors();

// True when `path` names the file the standard output writes to.
bool IsStandardOutput(const NativePath& path);

// The columns of the terminal `stream` writes to: 0 when it is none; a
// terminal that tells no size counts as 80 columns.
std::size_t TerminalColumns(std::FILE* stream);
// True once after the terminal's size changed (SIGWINCH), from the first
// call of TerminalColumns on. Windows has no such signal: always true.
bool TerminalResized();

// What went wrong with a file or folder: the system's code, or a link found
// where none may be.
struct FileProblem {
  int systemError = 0;
  bool isLink = false;
  const char* what = nullptr;  // the tool's own words, where the system has none
  bool missing = false;        // with systemError: there is no such file
  bool Any() const { return systemError != 0 || isLink || what != nullptr; }
};

// An open folder: on POSIX a descriptor, in which files are made by name;
// on Windows a handle that keeps the folder in place, and its openable path.
struct Folder {
  std::intptr_t handle = -1;
  NativePath path;
};

// Makes the output folder with its parents as needed (links on its way are
// followed: the user named them), opens it and checks that files can be
// made in it.
FileProblem OpenOutputFolder(const NativePath& path, Folder& folder);

// Opens the folder `name` in `parent`, making it when it is missing; never
// through a symbolic link or junction.
FileProblem OpenFolderIn(const Folder& parent, const NativePath& name, Folder& folder);

void CloseFolder(Folder& folder);

// The name the file `name` in `folder` is opened by: the name itself on
// POSIX (with the folder's descriptor), the whole openable path on Windows.
NativePath NameInFolder(const Folder& folder, const NativePath& name);

// A file written by the tool itself (the index): a plain file or a stream.
struct OutputFile {
  std::intptr_t handle = -1;
};

// Where an index goes, found before anything is written.
struct IndexPlace {
  enum class Kind {
    kReplace,  // a plain file (new, or existing): written beside it, then put in its place
    kStream,   // a FIFO, a terminal, a character device, standard output: written into
  };
  Kind kind = Kind::kReplace;
  NativePath file;    // kReplace: the file to replace, links resolved
  OutputFile stream;  // kStream: open for writing
  bool isStandardOutput = false;
};

// Examines `path` as an index: a folder, a block device or a file that
// cannot be written is a problem; a link to a plain file leads to its target.
FileProblem FindIndexPlace(const NativePath& path, IndexPlace& place);

// Creates `path`, which must not exist, for writing.
FileProblem CreateNewFile(const NativePath& path, OutputFile& file);
FileProblem WriteToFile(const OutputFile& file, std::string_view bytes);
// Starts writing the file's bytes [from, end) out to its disk, without
// waiting, so that a flush at the end has little left to wait for; where
// the system offers no such thing, does nothing.
void StartWriteBack(const OutputFile& file, std::uint64_t from, std::uint64_t end);
// Flushes the file to its disk (fsync), then closes it; a stream is only closed.
FileProblem SyncAndClose(OutputFile& file, bool sync);
// Puts the file `from` in the place of `to` in one step, replacing what is
// there, and flushes the folder's entry to disk: a reader, or a power cut,
// sees the old file or the new one, never part of either.
FileProblem MoveIntoPlace(const NativePath& from, const NativePath& to);
// Opens the plain file `path` for reading at offsets, and tells its size;
// `missing` tells that there is none.
FileProblem OpenForReading(const NativePath& path, OutputFile& file, std::uint64_t& size);
// Reads exactly `length` bytes at `offset` into `out`.
FileProblem ReadFileAt(const OutputFile& file, std::uint64_t offset, std::size_t length, char* out);
void CloseFile(OutputFile& file);

// A file's size and last modification (seconds and nanoseconds since
// 1970-01-01 UTC), following links; not examined when it cannot be, or is
// not a plain file.
tolvanex::InputFacts ExamineFile(const NativePath& path);
// The same of the file `name` in `folder`, never through a link.
tolvanex::InputFacts ExamineFileIn(const Folder& folder, const NativePath& name);

// Gives `file` the permissions `model` has, where it has any.
void CopyPermissions(const NativePath& model, const OutputFile& file);
bool RemoveFile(const NativePath& path);

// Ctrl-C (and, on Windows, Ctrl-Break) from the first call on: the first one
// only sets the flag that Interrupted() reads; a second one ends the process
// at once, as if nothing were watching.
void WatchInterrupts();
bool Interrupted();

}  // namespace tolvanex_cli
