#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"

namespace fixture {

std::string FromTextFile(const std::string& bytes) { return bytes; }

bool ExtendSparse(const std::filesystem::path& path, std::uint64_t size) {
  return truncate(path.c_str(), static_cast<off_t>(size)) == 0;
}

std::uint64_t AllocatedBytes(const std::filesystem::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_blocks) * 512u;
}

}  // namespace fixture
