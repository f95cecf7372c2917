#include <windows.h>

#include "platform/file_identity.h"

namespace tolvanex {
namespace {

// The volume and the file index identify a file whatever its name.
bool IdentifyFile(const FileNameChar* name, BY_HANDLE_FILE_INFORMATION& info) {
  // No access rights are asked for: the file is only identified, never read,
  // and a file that others have open still opens here.
  const HANDLE handle =
      CreateFileW(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  return known;
}

}  // namespace

bool NameSameFile(const FileNameChar* first, const FileNameChar* second) {
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  return IdentifyFile(first, a) && IdentifyFile(second, b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace tolvanex
