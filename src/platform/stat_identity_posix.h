// The identity of a file on POSIX, from what stat tells of it.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "platform/file_identity.h"

namespace tolvanex {

// The device and the inode identify a file whatever its name.
inline FileIdentity IdentityOf(const struct stat& info) {
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino), true};
}

}  // namespace tolvanex
