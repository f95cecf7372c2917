#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "platform.h"

namespace tolvanex_cli {
namespace {

std::string Utf8(const std::u8string& text) { return std::string(text.begin(), text.end()); }

// Set by the console's control handler, which runs on a thread of its own.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free,
              "the control handler may only touch a lock-free flag");

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // The second one goes on to the system's handler, which ends the process.
  return interrupted.exchange(true) ? FALSE : TRUE;
}

}  // namespace

std::filesystem::path PathFromText(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Windows paths are UTF-16 already: they go to the library unchanged.
std::optional<PathString> LibraryPath(const NativePath& path) { return path; }

std::string ShownPath(const NativePath& path) {
  return Utf8(std::filesystem::path(path).u8string());
}

std::string NameKey(const NativePath& path) {
  // Upper case as CompareStringOrdinal(..., TRUE) takes it, one UTF-16 unit
  // at a time, whatever the locale: the invariant locale's simple mapping.
  std::wstring folded = path;
  if (!folded.empty()) {
    const int length = static_cast<int>(folded.size());
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, path.c_str(), length, folded.data(),
                  length, nullptr, nullptr, 0);
  }
  return Utf8(std::filesystem::path(folded).u8string());
}

bool IsLink(const std::filesystem::directory_entry& entry) {
  const DWORD attributes = GetFileAttributesW(entry.path().c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

bool MoveIntoPlace(const NativePath& from, const NativePath& to) {
  return MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void WatchInterrupts() {
  static const bool installed = SetConsoleCtrlHandler(OnConsoleControl, TRUE) != 0;
  static_cast<void>(installed);
}

bool Interrupted() { return interrupted.load(std::memory_order_relaxed); }

}  // namespace tolvanex_cli
