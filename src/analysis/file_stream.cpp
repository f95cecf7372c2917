#include "analysis/file_stream.h"

#include <sys/stat.h>
#include <sys/types.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <limits>

namespace tolvanex {
namespace {

#if defined(_WIN32)
using Offset = __int64;
int Seek(std::FILE* file, Offset offset, int origin) { return _fseeki64(file, offset, origin); }
Offset Tell(std::FILE* file) { return _ftelli64(file); }
#else
using Offset = off_t;
static_assert(sizeof(Offset) == 8, "64-bit file positions are required");
int Seek(std::FILE* file, Offset offset, int origin) { return fseeko(file, offset, origin); }
Offset Tell(std::FILE* file) { return ftello(file); }
#endif

constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<Offset>::max());

}  // namespace

std::FILE* OpenForReading(const char* path) {
#if defined(_WIN32)
  std::FILE* file = std::fopen(path, "rb");
#else
  // Opening without blocking keeps a named pipe with no writer from holding
  // the call for ever. The flag means nothing to regular files; anything
  // else gets blocking reads back.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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
#endif
  // Every read is a whole header, tag or block into the caller's buffer, so
  // a stream buffer would only add a copy and re-reads after each seek.
  if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

bool SeekTo(std::FILE* file, std::uint64_t offset) {
  return offset <= kMaxOffset && Seek(file, static_cast<Offset>(offset), SEEK_SET) == 0;
}

bool SeekBeforeEnd(std::FILE* file, std::uint64_t distance) {
  return distance <= kMaxOffset && Seek(file, -static_cast<Offset>(distance), SEEK_END) == 0;
}

bool SeekToEnd(std::FILE* file) { return Seek(file, 0, SEEK_END) == 0; }

bool TellPosition(std::FILE* file, std::uint64_t& position) {
  const Offset at = Tell(file);
  if (at < 0) return false;
  position = static_cast<std::uint64_t>(at);
  return true;
}

}  // namespace tolvanex
