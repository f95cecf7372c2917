#include <cstdio>

#include <unistd.h>

#include "platform.h"
#include "utf8_to_utf16.h"

namespace tolvanex_cli {

std::filesystem::path PathFromText(const std::string& utf8) { return std::filesystem::path(utf8); }

std::optional<PathString> LibraryPath(const NativePath& path) { return Utf8ToUtf16(path); }

std::string ShownPath(const NativePath& path) { return path; }

std::string NameKey(const NativePath& path) { return path; }

bool IsLink(const std::filesystem::directory_entry& entry) {
  std::error_code ignored;
  return entry.is_symlink(ignored);
}

bool StandardErrorIsTerminal() { return isatty(fileno(stderr)) != 0; }

}  // namespace tolvanex_cli
