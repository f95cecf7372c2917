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

WriteStatus WriteNewTextFile(std::intptr_t folder, const FileNameChar* name, const char* text,
                             std::size_t length, const FileIdentity& keep) {
  const int at = folder == kNoFolderHandle ? AT_FDCWD : static_cast<int>(folder);
  WriteStatus status{false, false, false, 0};
  // Without blocking: a FIFO with no reader fails at once instead of
  // holding the call.
  const int fd = openat(at, name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) {
    status.isLink = errno == ELOOP;
    status.systemError = status.isLink ? 0 : errno;
    return status;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    status.systemError = errno;
    close(fd);
    return status;
  }
  if (SameFile(IdentityOf(info), keep)) {
    status.isKept = true;
    close(fd);
    return status;
  }
  const bool regular = S_ISREG(info.st_mode);
  int error = 0;
  if (!regular) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
  } else if (info.st_size > 0 && ftruncate(fd, 0) != 0) {
    error = errno;
  }
  while (error == 0 && length > 0) {
    const ssize_t n = write(fd, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    text += n;
    length -= static_cast<std::size_t>(n);
  }
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0 && regular) {
    // Removed only while the name still leads to the file that was written.
    struct stat now {};
    if (fstatat(at, name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(IdentityOf(now), IdentityOf(info))) {
      unlinkat(at, name, 0);
    }
  }
  status.written = error == 0;
  status.systemError = error;
  return status;
}

}  // namespace tolvanex
