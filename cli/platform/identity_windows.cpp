// Identities on Windows: the final path of an open handle, with the names'
// own letter case and no junction or link left in it, and a file's volume
// serial number and file index.
#include <windows.h>

#include <cstring>

#include "platform/identity.h"

namespace tolvanex_cli {
namespace {

// Opened to be examined only: a folder too, links followed, nothing locked.
HANDLE OpenToExamine(const NativePath& openable) {
  return CreateFileW(openable.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool StartsWith(NativeView path, NativeView start) {
  return path.size() >= start.size() && path.substr(0, start.size()) == start;
}

}  // namespace

std::optional<NativePath> ResolvedPath(const NativePath& openable) {
  const HANDLE handle = OpenToExamine(openable);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  NativePath path(MAX_PATH, L'\0');
  constexpr DWORD kForm = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  DWORD length =
      GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), kForm);
  if (length >= path.size()) {  // too short: the length it needs, its terminator included
    path.resize(length);
    length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), kForm);
  }
  CloseHandle(handle);
  if (length == 0 || length >= path.size()) return std::nullopt;
  path.resize(length);
  return path;
}

std::optional<FileIdentity> IdentityOf(const NativePath& openable) {
  const HANDLE handle = OpenToExamine(openable);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  // The 128-bit ID where the system has it (ReFS needs it whole), else the
  // 64-bit index.
  FileIdentity identity;
  FILE_ID_INFO id{};
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) != 0) {
    std::uint64_t halves[2] = {};
    static_assert(sizeof halves == sizeof id.FileId.Identifier);
    std::memcpy(halves, id.FileId.Identifier, sizeof halves);
    identity = {id.VolumeSerialNumber, halves[0], halves[1]};
  } else if (GetFileInformationByHandle(handle, &info) != 0) {
    identity = {info.dwVolumeSerialNumber,
                (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, 0};
  }
  CloseHandle(handle);
  if (identity.file == 0 && identity.fileHigh == 0) return std::nullopt;
  return identity;
}

std::size_t RootLength(NativeView resolved) {
  // \\?\UNC\server\share\: the share is the root.
  if (StartsWith(resolved, L"\\\\?\\UNC\\")) {
    std::size_t end = resolved.find(L'\\', 8);
    if (end != NativeView::npos) end = resolved.find(L'\\', end + 1);
    return end == NativeView::npos ? resolved.size() : end + 1;
  }
  // \\?\C:\, or a volume's \\?\Volume{...}\: up to the first backslash after the prefix.
  if (StartsWith(resolved, L"\\\\?\\")) {
    const std::size_t end = resolved.find(L'\\', 4);
    return end == NativeView::npos ? resolved.size() : end + 1;
  }
  return 0;
}

}  // namespace tolvanex_cli
