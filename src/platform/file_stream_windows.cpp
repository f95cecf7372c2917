#include <cstdio>
#include <limits>

#include "platform/file_stream.h"

namespace tolvanex {
namespace {

using Offset = __int64;
constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<Offset>::max());

}  // namespace

std::FILE* OpenForReading(const FileNameChar* name) {
  // A directory does not open as a stream here, and opening never blocks.
  std::FILE* file = _wfopen(name, L"rb");
  // Every read is a whole header, tag or block into the caller's buffer.
  if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

std::FILE* CreateForWriting(const FileNameChar* name) {
  // Text mode: the report's lines end in CR LF, as the platform's do.
  std::FILE* file = _wfopen(name, L"w");
  if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

bool SeekTo(std::FILE* file, std::uint64_t offset) {
  return offset <= kMaxOffset && _fseeki64(file, static_cast<Offset>(offset), SEEK_SET) == 0;
}

bool SeekBeforeEnd(std::FILE* file, std::uint64_t distance) {
  return distance <= kMaxOffset && _fseeki64(file, -static_cast<Offset>(distance), SEEK_END) == 0;
}

bool SeekToEnd(std::FILE* file) { return _fseeki64(file, 0, SEEK_END) == 0; }

bool TellPosition(std::FILE* file, std::uint64_t& position) {
  const Offset at = _ftelli64(file);
  if (at < 0) return false;
  position = static_cast<std::uint64_t>(at);
  return true;
}

}  // namespace tolvanex
