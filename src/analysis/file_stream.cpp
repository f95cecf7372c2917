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
  return std::fopen(path, "rb");
#else
  // Opening without blocking keeps a named pipe with no writer from holding
  // the call for ever; reads block as usual once the file is open.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  // POSIX lets a directory be opened; it is not a file to analyse.
  const int flags = fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode) ? fcntl(fd, F_GETFL) : -1;
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) close(fd);
  return file;
#endif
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
