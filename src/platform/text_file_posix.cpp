#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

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

namespace {

// Writes all `length` bytes; the error, or 0.
int WriteAll(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    text += n;
    length -= static_cast<std::size_t>(n);
  }
  return 0;
}

// A FIFO or a device at the name: written into as it is, never replaced.
// Without blocking at first: a FIFO with no reader fails at once.
WriteStatus WriteInto(int at, const FileNameChar* name, const char* text, std::size_t length,
                      const FileIdentity& keep) {
  WriteStatus status{false, false, false, 0};
  const int fd = openat(at, name, O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    status.isLink = errno == ELOOP;
    status.systemError = status.isLink ? 0 : errno;
    return status;
  }
  struct stat info {};
  int error = fstat(fd, &info) != 0 ? errno : 0;
  if (error == 0 && SameFile(IdentityOf(info), keep)) {
    status.isKept = true;
    close(fd);
    return status;
  }
  if (error == 0 && S_ISREG(info.st_mode)) error = EAGAIN;  // a plain file took its place
  const int flags = error == 0 ? fcntl(fd, F_GETFL) : 0;
  if (error == 0 && (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) error = errno;
  if (error == 0) error = WriteAll(fd, text, length);
  if (close(fd) != 0 && error == 0) error = errno;
  status.written = error == 0;
  status.systemError = error;
  return status;
}

// The temporary beside `name`: hidden, named after it, ".<stamp>.tmp".
std::string TemporaryNameFor(const FileNameChar* name, std::uint64_t stamp) {
  const char* slash = std::strrchr(name, '/');
  const std::size_t folder = slash != nullptr ? static_cast<std::size_t>(slash - name) + 1 : 0;
  std::string temporary(name, folder);
  temporary += '.';
  temporary += name + folder;
  temporary += '.';
  temporary += std::to_string(stamp);
  temporary += ".tmp";
  return temporary;
}

// WriteUnnamed's answer where the file system makes no unnamed files, or
// the name was taken meanwhile: the caller writes by a temporary instead.
constexpr int kCannotUnnamed = -1;

// Writes the text into an unnamed file in the folder `name` goes in, and
// links it there as `name`: the error, 0, or kCannotUnnamed.
int WriteUnnamed(int at, const FileNameChar* name, const char* text, std::size_t length) {
  const char* slash = std::strrchr(name, '/');
  const std::string folder = slash == nullptr ? std::string(".") : std::string(name, slash + 1);
  const int fd = openat(at, folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return kCannotUnnamed;
  int error = WriteAll(fd, text, length);
  if (error == 0) {
    // Linked through /proc: linking a descriptor itself takes a privilege.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), at, name, AT_SYMLINK_FOLLOW) != 0) {
      error = errno == ENOENT || errno == EEXIST || errno == EPERM ? kCannotUnnamed : errno;
    }
  }
  if (close(fd) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

WriteStatus WriteNewTextFile(std::intptr_t folder, const FileNameChar* name, const char* text,
                             std::size_t length, const FileIdentity& keep) {
  const int at = folder == kNoFolderHandle ? AT_FDCWD : static_cast<int>(folder);
  WriteStatus status{false, false, false, 0};
  struct stat old {};
  const bool exists = fstatat(at, name, &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) {
    status.systemError = errno;
    return status;
  }
  if (exists && S_ISLNK(old.st_mode)) {
    status.isLink = true;
    return status;
  }
  if (exists && SameFile(IdentityOf(old), keep)) {
    status.isKept = true;
    return status;
  }
  if (exists && !S_ISREG(old.st_mode)) return WriteInto(at, name, text, length, keep);
  // A new report: written as a file with no name yet, then given its name,
  // so that a kill leaves nothing and the folder is changed once (where
  // the file system cannot, as below).
  if (!exists) {
    const int made = WriteUnnamed(at, name, text, length);
    if (made != kCannotUnnamed) {
      status.written = made == 0;
      status.systemError = made;
      return status;
    }
  }

  // A plain file, or none: the text goes to a temporary beside it, locked
  // while it is written (a run cleaning up removes only temporaries no one
  // holds), and is renamed into place whole. One that such a run took and
  // removed before it was locked is gone at the rename: written again.
  int error = EEXIST;
  for (unsigned attempt = 0; error != 0 && attempt < 100; ++attempt) {
    const auto stamp = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count() + attempt);
    const std::string temporary = TemporaryNameFor(name, stamp);
    const int fd =
        openat(at, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               exists ? old.st_mode & 07777 : 0666);
    if (fd < 0) {
      error = errno;
      if (error == EEXIST) continue;
      break;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      error = EEXIST;
      continue;
    }
    // The permissions of the report it replaces, whatever the umask.
    error = exists && fchmod(fd, old.st_mode & 07777) != 0 ? errno : 0;
    if (error == 0) error = WriteAll(fd, text, length);
    if (error == 0 && renameat(at, temporary.c_str(), at, name) != 0) error = errno;
    if (error != 0 && error != ENOENT) unlinkat(at, temporary.c_str(), 0);
    if (close(fd) != 0 && error == 0) error = errno;
    if (error != ENOENT) break;
  }
  status.written = error == 0;
  status.systemError = error;
  return status;
}

}  // namespace tolvanex
