#include <fcntl.h>
#include <io.h>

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
  // The reparse point itself is opened, never what it leads to.
  const HANDLE handle =
      CreateFileW(name, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    status.systemError = static_cast<int>(GetLastError());
    return status;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) != 0 &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    status.isLink = true;
    CloseHandle(handle);
    return status;
  }
  if (SameFile(IdentityOf(handle), keep)) {
    status.isKept = true;
    CloseHandle(handle);
    return status;
  }
  const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
  DWORD error = 0;
  if (disk && SetEndOfFile(handle) == 0) error = GetLastError();
  // Text mode: each "\n" goes out as CR LF.
  std::string crlf;
  crlf.reserve(length + length / 16);
  for (std::size_t k = 0; k < length; ++k) {
    if (text[k] == '\n') crlf += '\r';
    crlf += text[k];
  }
  const char* out = crlf.data();
  std::size_t left = crlf.size();
  while (error == 0 && left > 0) {
    const DWORD chunk = left < (1u << 30) ? static_cast<DWORD>(left) : (1u << 30);
    DWORD wrote = 0;
    if (WriteFile(handle, out, chunk, &wrote, nullptr) == 0 || wrote == 0) {
      error = GetLastError();
      if (error == 0) error = ERROR_WRITE_FAULT;
      break;
    }
    out += wrote;
    left -= wrote;
  }
  if (error != 0 && disk) {
    // Removed through the handle: exactly the file that was written.
    FILE_DISPOSITION_INFO remove{};
    remove.DeleteFile = TRUE;
    SetFileInformationByHandle(handle, FileDispositionInfo, &remove, sizeof remove);
  }
  if (CloseHandle(handle) == 0 && error == 0) error = GetLastError();
  status.written = error == 0;
  status.systemError = static_cast<int>(error);
  return status;
}

}  // namespace tolvanex
