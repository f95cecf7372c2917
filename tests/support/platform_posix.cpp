#include <sys/stat.h>

#include "platform.h"

namespace fixture {

std::string FromTextFile(const std::string& bytes) { return bytes; }

std::uint64_t AllocatedBytes(const std::filesystem::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_blocks) * 512u;
}

}  // namespace fixture
