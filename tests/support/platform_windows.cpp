#include <windows.h>

#include "platform.h"

namespace fixture {

// Text mode writes each "\n" as CR LF.
std::string FromTextFile(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      out += '\n';
      ++i;
    } else if (bytes[i] == '\n') {
      out += "[LF]";
    } else {
      out += bytes[i];
    }
  }
  return out;
}

std::uint64_t AllocatedBytes(const std::filesystem::path& path) {
  DWORD high = 0;
  const DWORD low = GetCompressedFileSizeW(path.c_str(), &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return 0;
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

}  // namespace fixture
