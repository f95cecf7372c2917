#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <limits>

#include "platform/file_stream.h"

namespace tolvanex {
namespace {

using Offset = off_t;
static_assert(sizeof(Offset) == 8, "64-bit file positions are required");

constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<Offset>::max());

}  // namespace

std::FILE* OpenForReading(const FileNameChar* name) {
  // Opening without blocking keeps a named pipe with no writer from holding
  // the call for ever. The flag means nothing to regular files; anything
  // else gets blocking reads back.
  const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  // POSIX lets a directory be opened; it is not a file to analyse.
  bool usable = fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
  if (usable && !S_ISREG(info.st_mode)) {
    const int flags = fcntl(fd, F_GETFL);
    usable = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
  }
  std::FILE* file = usable ? fdopen(fd, "rb") : nullptr;
  if (file == nullptr) {
    close(fd);
    return nullptr;
  }
  // Every read is a whole header, tag or block into the caller's buffer, so
  // a stream buffer would only add a copy and re-reads after each seek.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

std::FILE* CreateForWriting(const FileNameChar* name) {
  std::FILE* file = std::fopen(name, "w");
  // The report goes out in one write, straight from the caller's buffer.
  if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

bool SeekTo(std::FILE* file, std::uint64_t offset) {
  return offset <= kMaxOffset && fseeko(file, static_cast<Offset>(offset), SEEK_SET) == 0;
}

bool SeekBeforeEnd(std::FILE* file, std::uint64_t distance) {
  return distance <= kMaxOffset && fseeko(file, -static_cast<Offset>(distance), SEEK_END) == 0;
}

bool SeekToEnd(std::FILE* file) { return fseeko(file, 0, SEEK_END) == 0; }

bool TellPosition(std::FILE* file, std::uint64_t& position) {
  const Offset at = ftello(file);
  if (at < 0) return false;
  position = static_cast<std::uint64_t>(at);
  return true;
}

}  // namespace tolvanex
