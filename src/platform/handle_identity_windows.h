// The identity of a file opened on Windows.
#pragma once

#include <windows.h>

#include "platform/file_identity.h"

namespace tolvanex {

// The volume and the file index identify a file whatever its name.
inline FileIdentity IdentityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) == 0) return FileIdentity{0, 0, false};
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                      true};
}

}  // namespace tolvanex
