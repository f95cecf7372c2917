// The caller's wide paths: their narrow form, shown in console lines and the
// report, and the name that files are opened by.
#pragma once

#include <cstddef>
#include <string>

#include "platform/file_name.h"
#include "tolvanex/tolvanex.h"

namespace tolvanex {

inline constexpr std::size_t kNarrowPathSize = 200;  // 199 bytes and the terminator

struct NarrowPath {
  char text[kNarrowPathSize];  // the path when it fits, else empty
  std::string overLong;        // the whole path when it is longer than 199 bytes

  bool Fits() const { return overLong.empty(); }
  const char* Text() const { return Fits() ? text : overLong.c_str(); }
};

// Converts a zero-terminated wide path (null counts as empty) to the narrow
// encoding: UTF-8 on POSIX, the ANSI code page on Windows. A path that does
// not convert becomes the empty string.
void ConvertPath(const TolvanexPathChar* wide, NarrowPath& out);

// The name to open the file by: the narrow path on POSIX, the caller's wide
// path itself (null as empty) on Windows. Only used while `narrow` fits.
const FileNameChar* FileNameOf(const TolvanexPathChar* wide, const NarrowPath& narrow);

// The narrow form of a name the platform opens files by, as console lines
// show it: the name's own bytes on POSIX, UTF-8 or not; on Windows the ANSI
// code page's form, exactly as a wide path converts. Any length.
void NarrowFormOf(const FileNameChar* name, NarrowPath& out);

}  // namespace tolvanex
