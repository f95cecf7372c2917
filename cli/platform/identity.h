// Where a path leads as the file system knows it, whatever its spelling:
// links, "." and ".." resolved, and the identity a file or folder has under
// every name it is reached by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/paths.h"

namespace tolvanex_cli {

// A file or folder on its file system: device and inode on POSIX, volume
// serial number and file ID (128 bits on ReFS) on Windows.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  std::uint64_t fileHigh = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileIdentityHash {
  std::size_t operator()(const FileIdentity& id) const {
    return std::hash<std::uint64_t>{}(id.file ^ (id.fileHigh * 0xC2B2AE3D27D4EB4Fu) ^
                                      (id.volume * 0x9E3779B97F4A7C15u));
  }
};

// The absolute path the openable path leads to, with its links, "." and
// ".." resolved and each name spelt as the file system holds it (its own
// letter case on Windows, in the extended-length form); none when nothing
// is there.
std::optional<NativePath> ResolvedPath(const NativePath& openable);

// The identity of what the openable path leads to, links followed; none
// where the file system gives none (a file ID of 0).
std::optional<FileIdentity> IdentityOf(const NativePath& openable);

// The length of the root a resolved path starts with: "/" on POSIX;
// \\?\C:\ or \\?\UNC\server\share\ on Windows.
std::size_t RootLength(NativeView resolved);

}  // namespace tolvanex_cli
