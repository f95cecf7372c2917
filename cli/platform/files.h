// Files: the places the results go (a plain file replaced whole, or a
// stream written into), writing and flushing them, reading the old index at
// offsets, and examining inputs and reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/paths.h"
#include "platform/problem.h"
#include "tolvanex/report_call.h"

namespace tolvanex_cli {

// A file the tool opened itself: a result it writes, or the old index.
struct FileHandle {
  std::intptr_t handle = -1;
};

// Where a result file (the index, the page) goes, found before anything is
// written.
struct ResultPlace {
  enum class Kind {
    kReplace,  // a plain file (new, or existing): written beside it, then put in its place
    kStream,   // a FIFO, a terminal, a character device, standard output: written into
  };
  Kind kind = Kind::kReplace;
  NativePath file;    // kReplace: the file to replace, links resolved
  FileHandle stream;  // kStream: open for writing
  bool isStandardOutput = false;
};

// Examines `path` as a result's place: a folder, a block device or a file
// that cannot be written is a problem; a link to a plain file leads to its
// target.
Problem FindResultPlace(const NativePath& path, ResultPlace& place);

// True when `path` names the file the standard output writes to.
bool IsStandardOutput(const NativePath& path);

// Creates `path`, which must not exist, for writing.
Problem CreateNewFile(const NativePath& path, FileHandle& file);
Problem WriteToFile(const FileHandle& file, std::string_view bytes);
// Starts writing the file's bytes [from, end) out to its disk, without
// waiting, so that a flush at the end has little left to wait for; where
// the system offers no such thing, does nothing.
void StartWriteBack(const FileHandle& file, std::uint64_t from, std::uint64_t end);
// Flushes the file to its disk (fsync), then closes it; a stream is only closed.
Problem SyncAndClose(FileHandle& file, bool sync);
// Puts the file `from` in the place of `to` in one step, replacing what is
// there, and flushes the folder's entry to disk: a reader, or a power cut,
// sees the old file or the new one, never part of either.
Problem MoveIntoPlace(const NativePath& from, const NativePath& to);
// Gives `file` the permissions `model` has, where it has any.
void CopyPermissions(const NativePath& model, const FileHandle& file);
bool RemoveFile(const NativePath& path);

// Opens the plain file `path` for reading at offsets, and tells its size;
// the problem's `missing` tells that there is none.
Problem OpenForReading(const NativePath& path, FileHandle& file, std::uint64_t& size);
// Reads exactly `length` bytes at `offset` into `out`.
Problem ReadFileAt(const FileHandle& file, std::uint64_t offset, std::size_t length, char* out);
void CloseFile(FileHandle& file);
// True when the two open files are one file (the same inode, or file ID).
bool SameFile(const FileHandle& a, const FileHandle& b);

// A file's size and last modification (seconds and nanoseconds since
// 1970-01-01 UTC), following links; not examined when it cannot be, or is
// not a plain file.
tolvanex::InputFacts ExamineFile(const NativePath& path);

// Examines files one after another as ExamineFile does, holding the folder
// of the last one open where the platform can: a file of the same folder
// is then found by its name in it, its whole path not walked again. For one
// thread at a time.
class FileExaminer {
 public:
  FileExaminer() = default;
  ~FileExaminer();
  FileExaminer(const FileExaminer&) = delete;
  FileExaminer& operator=(const FileExaminer&) = delete;

  tolvanex::InputFacts Examine(const NativePath& path);

 private:
  NativePath folder_;          // the path of the folder held
  std::intptr_t handle_ = -1;  // none held
};

}  // namespace tolvanex_cli
