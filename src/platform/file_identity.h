// Which file a name leads to, whatever its spelling.
#pragma once

#include <cstdint>

namespace tolvanex {

// The device and the file's number on it: equal for every name of one file
// ("./a.mp3", letter case where the file system ignores it, symbolic and
// hard links).
struct FileIdentity {
  std::uint64_t device;
  std::uint64_t index;
  bool known;
};

// True when both identify one known file.
inline bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.device == b.device && a.index == b.index;
}

}  // namespace tolvanex
