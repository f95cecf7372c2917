#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/stat_identity_posix.h"
#include "platform/text_file.h"

namespace tolvanex {

bool WriteTextFile(const FileNameChar* name, const char* text, std::size_t length,
                   const FileIdentity& keep) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat info {};
  bool written = fstat(fd, &info) == 0 && !SameFile(IdentityOf(info), keep);
  // Truncated as O_TRUNC would: a regular file, not a device.
  if (written && S_ISREG(info.st_mode) && info.st_size > 0) written = ftruncate(fd, 0) == 0;
  while (written && length > 0) {
    const ssize_t n = write(fd, text, length);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) {
      text += n;
      length -= static_cast<std::size_t>(n);
    }
  }
  const bool closed = close(fd) == 0;
  return written && closed;
}

}  // namespace tolvanex
