#include <windows.h>

#include <io.h>

#include <cstdio>
#include <cwctype>

#include "platform.h"

namespace tolvanex_cli {
namespace {

std::string Utf8(const std::u8string& text) { return std::string(text.begin(), text.end()); }

}  // namespace

std::filesystem::path PathFromText(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Windows paths are UTF-16 already: they go to the library unchanged.
std::optional<PathString> LibraryPath(const NativePath& path) { return path; }

std::string ShownPath(const NativePath& path) { return Utf8(std::filesystem::path(path).u8string()); }

std::string NameKey(const NativePath& path) {
  std::wstring folded = path;
  for (wchar_t& c : folded) c = static_cast<wchar_t>(std::towupper(c));
  return Utf8(std::filesystem::path(folded).u8string());
}

bool IsLink(const std::filesystem::directory_entry& entry) {
  const DWORD attributes = GetFileAttributesW(entry.path().c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace tolvanex_cli
