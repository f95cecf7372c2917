#include "analysis/file_stream.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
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
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return nullptr;
#if !defined(_WIN32)
  // POSIX lets a directory be opened as a stream; it is not a file to analyse.
  struct stat info {};
  if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
    std::fclose(file);
    errno = EISDIR;
    return nullptr;
  }
#endif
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
