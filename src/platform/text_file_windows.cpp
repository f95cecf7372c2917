#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>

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

}  // namespace tolvanex
