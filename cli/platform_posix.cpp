#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "platform.h"
#include "text.h"

namespace tolvanex_cli {
namespace {

// Read by every worker while a signal handler may set it.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free,
              "a signal handler may only touch a lock-free flag");

// Touches nothing but the flag (errno included).
extern "C" void OnInterrupt(int) { interrupted.store(true, std::memory_order_relaxed); }

}  // namespace

std::filesystem::path PathFromText(const std::string& utf8) { return std::filesystem::path(utf8); }

std::optional<PathString> LibraryPath(const NativePath& path) { return Utf8ToUtf16(path); }

std::string ShownPath(const NativePath& path) { return path; }

std::string NameKey(const NativePath& path) { return path; }

bool IsLink(const std::filesystem::directory_entry& entry) {
  std::error_code ignored;
  return entry.is_symlink(ignored);
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

bool MoveIntoPlace(const NativePath& from, const NativePath& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void WatchInterrupts() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: the second Ctrl-C meets the default action. SA_RESTART:
    // no write of the console lines is cut short by the first.
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_RESTART);
    return sigaction(SIGINT, &action, nullptr) == 0;
  }();
  static_cast<void>(installed);
}

bool Interrupted() { return interrupted.load(std::memory_order_relaxed); }

}  // namespace tolvanex_cli
