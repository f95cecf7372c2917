// The platform layer on Windows: paths are UTF-16 in their extended-length
// form, folders are handles that keep them in place, links are any reparse
// point, Ctrl-C comes to a console control handler.
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "text/utf8.h"
#include "tolvanex/report_call.h"

namespace tolvanex_cli {
namespace {

// Set by the console's control handler, which runs on a thread of its own.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free,
              "the control handler may only touch a lock-free flag");

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // The second one goes on to the system's handler, which ends the process.
  return interrupted.exchange(true) ? FALSE : TRUE;
}

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t Value(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

Problem LastError() { return Problem{static_cast<int>(GetLastError())}; }

// UTF-16 as UTF-8; a lone surrogate in the three-byte form UTF-8 would give it.
std::string Wtf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t k = 0; k < wide.size(); ++k) {
    char32_t c = wide[k];
    if (c >= 0xD800 && c <= 0xDBFF && k + 1 < wide.size() && wide[k + 1] >= 0xDC00 &&
        wide[k + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(wide[k + 1]) - 0xDC00);
      ++k;
    }
    AppendUtf8(out, c);
  }
  return out;
}

bool Exists(DWORD attributes) { return attributes != INVALID_FILE_ATTRIBUTES; }

// The folder a path's last name is in.
NativePath FolderOf(const NativePath& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == NativePath::npos ? NativePath(L".") : path.substr(0, slash);
}

// Files can be made in `folder`: one is, and goes again when closed.
Problem CanMakeFilesIn(const NativePath& folder) {
  const NativePath probe = Joined(folder, L".tolvanex-" + std::to_wstring(GetCurrentProcessId()) +
                                              L"-" + std::to_wstring(GetTickCount64()) + L".probe");
  const HANDLE handle = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  CloseHandle(handle);
  return {};
}

}  // namespace

std::filesystem::path PathFromText(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Windows paths are UTF-16 already: they go to the library unchanged.
std::optional<PathString> LibraryPath(const NativePath& path) { return path; }

std::string ShownPath(const NativePath& path) { return Wtf8(path); }

NativePath OpenablePath(const NativePath& path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  NativePath full(length, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return path;
  full.resize(written);
  // \\server\share\... becomes \\?\UNC\server\share\...
  if (full.rfind(L"\\\\", 0) == 0) {
    if (full.rfind(L"\\\\.\\", 0) == 0) return path;  // a device such as \\.\pipe\name
    return L"\\\\?\\UNC\\" + full.substr(2);
  }
  return L"\\\\?\\" + full;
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
  return Wtf8(folded);
}

bool NameKeyIs(NativeView name, std::string_view key) { return NameKey(NativePath(name)) == key; }

Problem ListFolder(const NativePath& path, std::vector<FolderEntry>& entries) {
  WIN32_FIND_DATAW found{};
  const NativePath pattern = Joined(path, L"*");
  const HANDLE search =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    // An empty folder has no entries, not even "." at a drive's root.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return {};
    return LastError();
  }
  do {
    const std::wstring_view name(found.cFileName);
    if (name == L"." || name == L"..") continue;
    const DWORD attributes = found.dwFileAttributes;
    entries.push_back({NativePath(name), (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                       (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
  } while (FindNextFileW(search, &found) != 0);
  const DWORD error = GetLastError();
  FindClose(search);
  return error == ERROR_NO_MORE_FILES ? Problem{} : Problem{static_cast<int>(error)};
}

bool IsFolderPath(const NativePath& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return Exists(attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsLinkPath(const NativePath& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return Exists(attributes) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

unsigned UsableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
    unsigned count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

// Windows names no file for the standard output.
bool IsStandardOutput(const NativePath&) { return false; }

std::size_t TerminalColumns(std::FILE* stream) {
  if (!IsTerminal(stream)) return 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (GetConsoleScreenBufferInfo(handle, &info) == 0) return 80;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? static_cast<std::size_t>(columns) : 80;
}

// No signal tells of a new size: it is asked for at every drawing.
bool TerminalResized() { return true; }

Problem OpenOutputFolder(const NativePath& path, Folder& folder) {
  const NativePath openable = OpenablePath(path);
  // Made one folder at a time from the first that is missing, past the root
  // (\\?\C:\ or \\?\UNC\server\share\).
  std::size_t start = 4;
  if (openable.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    start = openable.find(L'\\', 8);
    start = start == NativePath::npos ? openable.size() : openable.find(L'\\', start + 1);
  } else {
    start = openable.find(L'\\', 4);
  }
  while (start != NativePath::npos && start < openable.size()) {
    const std::size_t end = openable.find(L'\\', start + 1);
    const NativePath prefix = openable.substr(0, end);
    if (!IsFolderPath(prefix) && CreateDirectoryW(prefix.c_str(), nullptr) == 0 &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      return LastError();
    }
    start = end;
  }
  const HANDLE handle =
      CreateFileW(openable.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  const Problem problem = CanMakeFilesIn(openable);
  if (problem.Any()) {
    CloseHandle(handle);
    return problem;
  }
  folder.handle = Value(handle);
  folder.path = openable;
  return {};
}

Problem OpenFolderIn(const Folder& parent, const NativePath& name, Folder& folder) {
  const NativePath path = Joined(parent.path, name);
  // A reparse point is never gone through: asked of the name first (some
  // systems, Wine among them, show it only there), then of what is opened.
  if (IsLinkPath(path)) return Problem{0, true};
  // The reparse point itself, never what it leads to; no sharing of
  // deletion, so that the folder stays where it is while it is open.
  const auto openIt = [&] {
    return CreateFileW(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  };
  HANDLE handle = openIt();
  if (handle == INVALID_HANDLE_VALUE &&
      (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND)) {
    if (CreateDirectoryW(path.c_str(), nullptr) == 0 && GetLastError() != ERROR_ALREADY_EXISTS) {
      return LastError();
    }
    handle = openIt();
  }
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  BY_HANDLE_FILE_INFORMATION info{};
  Problem problem;
  if (GetFileInformationByHandle(handle, &info) == 0) {
    problem = LastError();
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    problem.isLink = true;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    problem.systemError = ERROR_DIRECTORY;
  }
  if (problem.Any()) {
    CloseHandle(handle);
    return problem;
  }
  folder.handle = Value(handle);
  folder.path = path;
  return {};
}

void CloseFolder(Folder& folder) {
  if (folder.handle != -1) CloseHandle(Handle(folder.handle));
  folder.handle = -1;
}

NativePath NameInFolder(const Folder& folder, const NativePath& name) {
  return Joined(folder.path, name);
}

Problem FindResultPlace(const NativePath& path, ResultPlace& place) {
  // A device (CON, NUL, a named pipe) is written into.
  const HANDLE device = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (device != INVALID_HANDLE_VALUE) {
    if (GetFileType(device) != FILE_TYPE_DISK) {
      place.kind = ResultPlace::Kind::kStream;
      place.stream.handle = Value(device);
      return {};
    }
    CloseHandle(device);
  }
  const NativePath openable = OpenablePath(path);
  const DWORD attributes = GetFileAttributesW(openable.c_str());
  place.kind = ResultPlace::Kind::kReplace;
  place.file = openable;
  if (!Exists(attributes)) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return Problem{static_cast<int>(error)};
    return CanMakeFilesIn(FolderOf(openable));
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ProblemSaying("it is a folder");
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A link to a file: its target is replaced, the link stays.
    const HANDLE target = CreateFileW(openable.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
      // A link to nothing yet: refused, not replaced by a plain file.
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        return ProblemSaying("it is a link to a file that does not exist yet");
      }
      return Problem{static_cast<int>(error)};
    }
    std::wstring resolved(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(target, resolved.data(), 32768,
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(target);
    if (length == 0 || length >= 32768) return LastError();
    place.file.assign(resolved.data(), length);
    const DWORD targetAttributes = GetFileAttributesW(place.file.c_str());
    if (Exists(targetAttributes) && (targetAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      return Problem{ERROR_ACCESS_DENIED};
    }
  } else if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return Problem{ERROR_ACCESS_DENIED};
  }
  return CanMakeFilesIn(FolderOf(place.file));
}

Problem CreateNewFile(const NativePath& path, FileHandle& file) {
  const HANDLE handle = CreateFileW(OpenablePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  file.handle = Value(handle);
  return {};
}

Problem OpenFolderAt(const NativePath& path, Folder& folder) {
  const NativePath openable = OpenablePath(path);
  const HANDLE handle = CreateFileW(openable.c_str(), FILE_LIST_DIRECTORY,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  folder.handle = Value(handle);
  folder.path = openable;
  return {};
}

std::size_t RemoveLeftTemporaries(const Folder& folder,
                                  const std::function<bool(NativeView name)>& ours) {
  std::vector<FolderEntry> entries;
  static_cast<void>(ListFolder(folder.path, entries));
  std::size_t removed = 0;
  for (const FolderEntry& entry : entries) {
    const NativeView of = TemporaryOf(entry.name);
    if (entry.isFolder || entry.isLink || of.empty() || !ours(of)) continue;
    // A run writing its temporary shares it with no one who would delete
    // it: the deletion fails while it is held.
    if (DeleteFileW(Joined(folder.path, entry.name).c_str()) != 0) ++removed;
  }
  return removed;
}

Problem WriteToFile(const FileHandle& file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() < (1u << 30) ? static_cast<DWORD>(bytes.size()) : (1u << 30);
    DWORD written = 0;
    if (WriteFile(Handle(file.handle), bytes.data(), chunk, &written, nullptr) == 0) {
      return LastError();
    }
    if (written == 0) return Problem{ERROR_WRITE_FAULT};
    bytes.remove_prefix(written);
  }
  return {};
}

// Windows writes back on its own; the flush at the end waits for it.
void StartWriteBack(const FileHandle&, std::uint64_t, std::uint64_t) {}

Problem SyncAndClose(FileHandle& file, bool sync) {
  const HANDLE handle = Handle(file.handle);
  file.handle = -1;
  Problem problem;
  if (sync && FlushFileBuffers(handle) == 0) problem = LastError();
  if (CloseHandle(handle) == 0 && !problem.Any()) problem = LastError();
  return problem;
}

Problem MoveIntoPlace(const NativePath& from, const NativePath& to) {
  if (MoveFileExW(OpenablePath(from).c_str(), OpenablePath(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    return LastError();
  }
  return {};
}

Problem OpenForReading(const NativePath& path, FileHandle& file, std::uint64_t& size) {
  // Others may replace it meanwhile: the run puts its new one in its place.
  const HANDLE handle = CreateFileW(OpenablePath(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    Problem problem = LastError();
    problem.missing = problem.systemError == ERROR_FILE_NOT_FOUND;
    return problem;
  }
  LARGE_INTEGER length{};
  if (GetFileType(handle) != FILE_TYPE_DISK || GetFileSizeEx(handle, &length) == 0) {
    CloseHandle(handle);
    return ProblemSaying("it is not a plain file");
  }
  file.handle = Value(handle);
  size = static_cast<std::uint64_t>(length.QuadPart);
  return {};
}

Problem ReadFileAt(const FileHandle& file, std::uint64_t offset, std::size_t length, char* out) {
  while (length > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD chunk = length < (1u << 30) ? static_cast<DWORD>(length) : (1u << 30);
    DWORD read = 0;
    if (ReadFile(Handle(file.handle), out, chunk, &read, &at) == 0) return LastError();
    if (read == 0) return Problem{ERROR_HANDLE_EOF};
    out += read;
    offset += read;
    length -= read;
  }
  return {};
}

void CloseFile(FileHandle& file) {
  if (file.handle != -1) CloseHandle(Handle(file.handle));
  file.handle = -1;
}

bool SameFile(const FileHandle& a, const FileHandle& b) {
  BY_HANDLE_FILE_INFORMATION one{};
  BY_HANDLE_FILE_INFORMATION other{};
  return GetFileInformationByHandle(Handle(a.handle), &one) != 0 &&
         GetFileInformationByHandle(Handle(b.handle), &other) != 0 &&
         one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
         one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

tolvanex::InputFacts ExamineFile(const NativePath& path) {
  return tolvanex::ExamineInput(OpenablePath(path).c_str());
}

// Each file by its whole path: a folder's handle finds no file by name.
FileExaminer::~FileExaminer() = default;

tolvanex::InputFacts FileExaminer::Examine(const NativePath& path) { return ExamineFile(path); }

// Never through a reparse point: a report that is one is not fresh.
tolvanex::InputFacts ExamineFileIn(const Folder& folder, const NativePath& name) {
  const NativePath path = NameInFolder(folder, name);
  if (IsLinkPath(path)) return {};
  return tolvanex::ExamineInput(path.c_str());
}

tolvanex::InputFacts ExamineFileWithTailIn(const Folder& folder, const NativePath& name,
                                           std::size_t tailBytes, std::string& tail) {
  tail.clear();
  const tolvanex::InputFacts facts = ExamineFileIn(folder, name);
  if (!facts.examined) return facts;
  const HANDLE handle = CreateFileW(OpenablePath(NameInFolder(folder, name)).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  const std::size_t n = facts.size < tailBytes ? static_cast<std::size_t>(facts.size) : tailBytes;
  tail.resize(n);
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(facts.size - n);
  DWORD got = 0;
  const bool read = SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) != 0 &&
                    ReadFile(handle, tail.data(), static_cast<DWORD>(n), &got, nullptr) != 0 &&
                    got == n;
  CloseHandle(handle);
  if (!read) tail.clear();
  return read ? facts : tolvanex::InputFacts{};
}

// The new file takes its folder's permissions, as Windows gives them.
void CopyPermissions(const NativePath&, const FileHandle&) {}

bool RemoveFile(const NativePath& path) { return DeleteFileW(OpenablePath(path).c_str()) != 0; }

void WatchInterrupts() {
  static const bool installed = SetConsoleCtrlHandler(OnConsoleControl, TRUE) != 0;
  static_cast<void>(installed);
}

bool Interrupted() { return interrupted.load(std::memory_order_relaxed); }

}  // namespace tolvanex_cli
