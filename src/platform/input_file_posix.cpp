#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "platform/input_file.h"
#include "platform/stat_identity_posix.h"

namespace tolvanex {
namespace {

static_assert(sizeof(off_t) == 8, "64-bit file positions are required");

int Descriptor(const InputFile& file) { return static_cast<int>(file.handle); }

bool ReadFromFile(const ByteSource& self, std::uint64_t offset, void* buffer, std::size_t length) {
  if (!Within(self.size, offset, length)) return false;
  const int fd = Descriptor(*static_cast<const InputFile*>(self.context));
  auto* out = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    const ssize_t n = pread(fd, out, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    offset += static_cast<std::uint64_t>(n);
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool OpenInput(const FileNameChar* name, InputFile& file, FileIdentity& identity, int* error) {
  // Opening without blocking keeps a named pipe with no writer from holding
  // the call for ever. The flag means nothing to regular files; anything
  // else gets blocking reads back.
  const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error != nullptr) *error = errno;
    return false;
  }
  struct stat info {};
  // POSIX lets a directory be opened; it is not a file to analyse.
  bool usable = fstat(fd, &info) == 0;
  int problem = usable ? 0 : errno;
  if (usable && S_ISDIR(info.st_mode)) {
    usable = false;
    problem = EISDIR;
  }
  if (usable && !S_ISREG(info.st_mode)) {
    const int flags = fcntl(fd, F_GETFL);
    usable = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    if (!usable) problem = errno;
  }
  if (!usable) {
    close(fd);
    if (error != nullptr) *error = problem;
    return false;
  }
  file.handle = fd;
  file.sized = S_ISREG(info.st_mode);
  file.size = file.sized ? static_cast<std::uint64_t>(info.st_size) : 0;
  file.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  file.modifiedNanoseconds = static_cast<std::uint32_t>(info.st_mtim.tv_nsec);
  identity = IdentityOf(info);
  return true;
}

void CloseInput(InputFile& file) { close(Descriptor(file)); }

bool ExamineInputFile(const FileNameChar* name, InputFile& facts) {
  struct stat info {};
  if (stat(name, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  facts.sized = true;
  facts.size = static_cast<std::uint64_t>(info.st_size);
  facts.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  facts.modifiedNanoseconds = static_cast<std::uint32_t>(info.st_mtim.tv_nsec);
  return true;
}

void AdviseReads(const InputFile& file, std::uint64_t headBytes, std::uint64_t tailBytes) {
  // Read-ahead would fetch most of a file whose start and end are all that
  // is needed; a pipe or a device gets no advice.
  if (!file.sized) return;
  const int fd = Descriptor(file);
  posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  // The end is fetched while the start is read, which follows at once; a
  // separate announcement of the start would cost a cached call more than
  // it gains.
  if (file.size > headBytes) {
    const std::uint64_t tail =
        tailBytes < file.size - headBytes ? tailBytes : file.size - headBytes;
    posix_fadvise(fd, static_cast<off_t>(file.size - tail), static_cast<off_t>(tail),
                  POSIX_FADV_WILLNEED);
  }
}

void AdviseSequentialReads(const InputFile& file) {
  if (file.sized) posix_fadvise(Descriptor(file), 0, 0, POSIX_FADV_SEQUENTIAL);
}

bool InputSource(const InputFile& file, ByteSource& source) {
  std::uint64_t size = file.size;
  if (!file.sized) {
    // A device has the size its end seeks to; a pipe has none.
    const off_t end = lseek(Descriptor(file), 0, SEEK_END);
    if (end < 0) return false;
    size = static_cast<std::uint64_t>(end);
  }
  source = ByteSource{ReadFromFile, &file, size};
  return true;
}

}  // namespace tolvanex
