#include <windows.h>

#include "platform/handle_identity_windows.h"
#include "platform/input_file.h"

namespace tolvanex {
namespace {

HANDLE Handle(const InputFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

// 100-nanosecond ticks since 1601-01-01 UTC as seconds and nanoseconds since 1970.
void SetModified(const FILETIME& time, InputFile& file) {
  constexpr std::int64_t kTicksPerSecond = 10000000;
  constexpr std::int64_t kTicksTo1970 = 116444736000000000;
  const auto ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  const std::int64_t since1970 = ticks - kTicksTo1970;
  std::int64_t seconds = since1970 / kTicksPerSecond;
  std::int64_t rest = since1970 % kTicksPerSecond;
  if (rest < 0) {
    rest += kTicksPerSecond;
    --seconds;
  }
  file.modifiedSeconds = seconds;
  file.modifiedNanoseconds = static_cast<std::uint32_t>(rest * 100);
}

bool ReadFromFile(const ByteSource& self, std::uint64_t offset, void* buffer, std::size_t length) {
  if (!Within(self.size, offset, length)) return false;
  const HANDLE handle = Handle(*static_cast<const InputFile*>(self.context));
  auto* out = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD chunk = length < (1u << 30) ? static_cast<DWORD>(length) : (1u << 30);
    DWORD read = 0;
    if (ReadFile(handle, out, chunk, &read, &at) == 0 || read == 0) return false;
    out += read;
    offset += read;
    length -= read;
  }
  return true;
}

}  // namespace

bool OpenInput(const FileNameChar* name, InputFile& file, FileIdentity& identity, int* error) {
  // The sharing of the C library's own opening for reading; a directory
  // does not open this way, and opening never blocks.
  // Random access: the cache manager reads ahead no further than is asked.
  const HANDLE handle =
      CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (error != nullptr) *error = static_cast<int>(GetLastError());
    return false;
  }
  file.handle = reinterpret_cast<std::intptr_t>(handle);
  file.sized = false;
  file.size = 0;
  file.modifiedSeconds = 0;
  file.modifiedNanoseconds = 0;
  FILETIME written{};
  if (GetFileTime(handle, nullptr, nullptr, &written) != 0) SetModified(written, file);
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: {
      LARGE_INTEGER size{};
      file.sized = GetFileSizeEx(handle, &size) != 0;
      file.size = file.sized ? static_cast<std::uint64_t>(size.QuadPart) : 0;
      break;
    }
    case FILE_TYPE_CHAR:  // a device such as NUL: nothing to read by size
      file.sized = true;
      break;
    default:  // a pipe has no size
      break;
  }
  identity = IdentityOf(handle);
  return true;
}

void CloseInput(InputFile& file) { CloseHandle(Handle(file)); }

bool ExamineInputFile(const FileNameChar* name, InputFile& facts) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(name, GetFileExInfoStandard, &data) == 0 ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  FILETIME written = data.ftLastWriteTime;
  std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // What the link leads to, as OpenInput opens it.
    const HANDLE handle =
        CreateFileW(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!known) return false;
    written = info.ftLastWriteTime;
    size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  }
  facts.sized = true;
  facts.size = size;
  SetModified(written, facts);
  return true;
}

// The random-access flag given at opening is the advice Windows takes.
void AdviseReads(const InputFile&, std::uint64_t, std::uint64_t) {}

// Windows takes its read-ahead advice when a file is opened; its cache
// manager reads ahead of reads that follow each other in any case.
void AdviseSequentialReads(const InputFile&) {}

bool InputSource(const InputFile& file, ByteSource& source) {
  if (!file.sized) return false;
  source = ByteSource{ReadFromFile, &file, file.size};
  return true;
}

}  // namespace tolvanex
