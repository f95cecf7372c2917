// Writing a whole text file by the platform's file names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file_identity.h"
#include "platform/file_name.h"

namespace tolvanex {

// Creates or truncates `name` and writes `length` bytes of `text` to it, in
// text mode: on Windows each "\n" goes out as CR LF. False when the file
// cannot be created, a write fails or closing it fails (a full disk shows up
// there at the latest); what was written then stays. False, with the file
// left as it was, when `name` leads to the file `keep` identifies: the file
// opened is checked before it is truncated, so no other can take its place.
bool WriteTextFile(const FileNameChar* name, const char* text, std::size_t length,
                   const FileIdentity& keep);

// A folder handle that names no folder: the name is a whole path.
inline constexpr std::intptr_t kNoFolderHandle = -1;

struct WriteStatus {
  bool written;
  bool isLink;      // the name is a symbolic link (or another reparse point); nothing was opened
  bool isKept;      // the name leads to the file `keep` identifies; it was left as it was
  int systemError;  // the system's code for what failed; 0 when `written` or for the two above
};

// Writes `length` bytes of `text` as the file `name` in the open folder
// `folder` (POSIX: a descriptor, and `name` one name in it), or at the whole
// path `name` when `folder` is kNoFolderHandle (always so on Windows), in
// text mode. Never through a symbolic link or reparse point at `name`, never
// over the file `keep` identifies (both checked first). A plain file, or
// none, is written whole: into a temporary beside it, ".NAME.<digits>.tmp",
// held locked while it is written (POSIX: flock; Windows: shared with no
// one who would delete it) and renamed over it, so that the name shows the
// old file or the new one, never part of one; it keeps the old file's
// permissions. Where there is none yet and the file system can (Linux),
// the file is written with no name and then linked as `name`: no
// temporary at all. A failed write removes the temporary and leaves the old
// file. A FIFO is written into only while someone reads it, a device such as
// /dev/null or NUL is written into and not truncated.
WriteStatus WriteNewTextFile(std::intptr_t folder, const FileNameChar* name, const char* text,
                             std::size_t length, const FileIdentity& keep);

}  // namespace tolvanex
