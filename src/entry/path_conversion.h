// Conversion of the caller's wide paths to the narrow paths used for files.
#pragma once

#include <cstddef>
#include <string>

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
// file-name encoding: UTF-8 on POSIX, the ANSI code page on Windows. A path
// that does not convert becomes the empty string.
void ConvertPath(const TolvanexPathChar* wide, NarrowPath& out);

}  // namespace tolvanex
