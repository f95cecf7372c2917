#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/handle_identity_windows.h"
#include "platform/text_file.h"

namespace tolvanex {

bool WriteTextFile(const FileNameChar* name, const char* text, std::size_t length,
                   const FileIdentity& keep) {
  // Opened as _wfopen opens for writing, but not yet truncated: the file
  // opened is checked first.
  const HANDLE handle = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool usable = !SameFile(IdentityOf(handle), keep);
  // Truncated as "w" would (the position is at the start); a device such as NUL is not.
  if (usable && GetFileType(handle) == FILE_TYPE_DISK) usable = SetEndOfFile(handle) != 0;
  const int fd =
      usable ? _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_TEXT) : -1;
  if (fd < 0) {
    CloseHandle(handle);
    return false;
  }
  std::FILE* file = _fdopen(fd, "w");
  if (file == nullptr) {
    _close(fd);  // closes the handle too
    return false;
  }
  // Unbuffered: the text goes out straight from the caller's buffer.
  std::setvbuf(file, nullptr, _IONBF, 0);
  const bool written = std::fwrite(text, 1, length, file) == length;
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

namespace {

// Each "\n" as CR LF, as text mode writes it.
std::string WithCrLf(const char* text, std::size_t length) {
  std::string crlf;
  crlf.reserve(length + length / 16);
  for (std::size_t k = 0; k < length; ++k) {
    if (text[k] == '\n') crlf += '\r';
    crlf += text[k];
  }
  return crlf;
}

// Writes all of `bytes`; the error, or 0.
DWORD WriteAll(HANDLE handle, const std::string& bytes) {
  const char* out = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const DWORD chunk = left < (1u << 30) ? static_cast<DWORD>(left) : (1u << 30);
    DWORD wrote = 0;
    if (WriteFile(handle, out, chunk, &wrote, nullptr) == 0 || wrote == 0) {
      const DWORD error = GetLastError();
      return error != 0 ? error : ERROR_WRITE_FAULT;
    }
    out += wrote;
    left -= wrote;
  }
  return 0;
}

// The temporary beside `name`: hidden, named after it, ".<stamp>.tmp".
std::wstring TemporaryNameFor(const wchar_t* name, std::uint64_t stamp) {
  const std::wstring whole(name);
  const std::size_t slash = whole.find_last_of(L"\\/");
  const std::size_t folder = slash == std::wstring::npos ? 0 : slash + 1;
  std::wstring temporary = whole.substr(0, folder);
  temporary += L'.';
  temporary.append(whole, folder);
  temporary += L'.';
  temporary += std::to_wstring(stamp);
  temporary += L".tmp";
  return temporary;
}

}  // namespace

WriteStatus WriteNewTextFile(std::intptr_t, const FileNameChar* name, const char* text,
                             std::size_t length, const FileIdentity& keep) {
  WriteStatus status{false, false, false, 0};
  // A reparse point is never written through: asked of the name first (some
  // systems, Wine among them, show it only there), then of what is opened.
  const DWORD attributes = GetFileAttributesW(name);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    status.isLink = true;
    return status;
  }
  // What is at the name now, the reparse point itself if it is one.
  const HANDLE existing = CreateFileW(
      name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  bool device = false;
  if (existing != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(existing, &info) != 0;
    status.isLink = known && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    status.isKept = !status.isLink && SameFile(IdentityOf(existing), keep);
    device = GetFileType(existing) != FILE_TYPE_DISK;
    CloseHandle(existing);
    if (status.isLink || status.isKept) return status;
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      status.systemError = ERROR_ACCESS_DENIED;
      return status;
    }
  }
  const std::string crlf = WithCrLf(text, length);
  if (device) {
    // A device such as NUL is written into as it is.
    const HANDLE handle = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = handle == INVALID_HANDLE_VALUE ? GetLastError() : WriteAll(handle, crlf);
    if (handle != INVALID_HANDLE_VALUE && CloseHandle(handle) == 0 && error == 0) {
      error = GetLastError();
    }
    status.written = error == 0;
    status.systemError = static_cast<int>(error);
    return status;
  }

  // A plain file, or none: the text goes to a temporary beside it, shared
  // with no one who would delete it while it is written (a run cleaning up
  // removes only temporaries it can delete), and is moved into place whole.
  std::wstring temporary;
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD error = 0;
  for (unsigned attempt = 0; handle == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
    const auto stamp = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count() + attempt);
    temporary = TemporaryNameFor(name, stamp);
    handle = CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    error = handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (error != 0 && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    status.systemError = static_cast<int>(error);
    return status;
  }
  error = WriteAll(handle, crlf);
  if (error != 0) {
    // Removed through the handle: exactly the file that was written.
    FILE_DISPOSITION_INFO remove{};
    remove.DeleteFile = TRUE;
    SetFileInformationByHandle(handle, FileDispositionInfo, &remove, sizeof remove);
  }
  if (CloseHandle(handle) == 0 && error == 0) error = GetLastError();
  if (error == 0 && MoveFileExW(temporary.c_str(), name, MOVEFILE_REPLACE_EXISTING) == 0) {
    error = GetLastError();
    DeleteFileW(temporary.c_str());
  }
  status.written = error == 0;
  status.systemError = static_cast<int>(error);
  return status;
}

}  // namespace tolvanex
