// Which file a name leads to, whatever its spelling.
#pragma once

#include <cstdint>

#include "platform/file_name.h"

namespace tolvanex {

// The device and the file's number on it: equal for every name of one file
// ("./a.mp3", letter case where the file system ignores it, symbolic and
// hard links).
struct FileIdentity {
  std::uint64_t device;
  std::uint64_t index;
  bool known;
};

// True when `name` exists and is the file that `identity` identifies.
bool NamesFile(const FileNameChar* name, const FileIdentity& identity);

}  // namespace tolvanex
