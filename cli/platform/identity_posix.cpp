// Identities on POSIX: realpath(3), and a folder's device and inode.
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "platform/identity.h"

namespace tolvanex_cli {

// realpath allocates the buffer itself when given null, and unique_ptr hands it to free on each
// way out; a null result means the path led nowhere.
std::optional<NativePath> ResolvedPath(const NativePath& openable) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(openable.c_str(), nullptr),
                                                             &std::free);
  if (!resolved) return std::nullopt;
  return NativePath(resolved.get());
}

std::optional<FileIdentity> IdentityOf(const NativePath& openable) {
  struct stat info {};
  // An inode number of 0 gives no identity, the same answer as a failed stat; fileHigh stays 0
  // here.
  if (stat(openable.c_str(), &info) != 0 || info.st_ino == 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

std::size_t RootLength(NativeView resolved) {
  return !resolved.empty() && resolved.front() == '/' ? 1 : 0;
}

}  // namespace tolvanex_cli
