/*
 * Implements the platform helpers with Win32 calls: line ends are normalised in memory, file
 * figures come through short-lived handles, and RunOnThread passes its body through StartBody to a
 * thread it waits for. Failures come back as false or 0, and an opened handle is closed on both
 * outcomes.
 */
#include <windows.h>
#include <winioctl.h>

#include "platform.h"

namespace fixture {

// Text mode writes each "\n" as CR LF.
std::string FromTextFile(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Takes CR LF as a pair and skips its second byte; a lone CR is copied as it is. "a\r\nb\nc"
    // becomes "a\nb[LF]c".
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

bool ExtendSparse(const std::filesystem::path& path, std::uint64_t size) {
  // Share mode 0 makes this fail while another handle to the file is open, so writers must have
  // closed it first.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Without the sparse flag NTFS would set aside the whole size on disk.
  DWORD returned = 0;
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  const bool done =
      DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr) != 0 &&
      SetFilePointerEx(file, end, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(file) != 0;
  CloseHandle(file);
  return done;
}

std::uint64_t AllocatedBytes(const std::filesystem::path& path) {
  // Access 0 asks for attributes only, and the share flags let this open succeed beside a reader
  // or writer.
  const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  FILE_STANDARD_INFO info{};
  const bool known = GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) != 0;
  CloseHandle(file);
  return known ? static_cast<std::uint64_t>(info.AllocationSize.QuadPart) : 0;
}

namespace {

struct ThreadBody {
  void (*body)(void*);
  void* context;
};

DWORD WINAPI StartBody(void* argument) {
  const ThreadBody& thread = *static_cast<const ThreadBody*>(argument);
  thread.body(thread.context);
  return 0;
}

}  // namespace

bool RunOnThread(std::size_t stackBytes, void (*body)(void*), void* context) {
  // The thread reads this object from the caller's stack, which the endless wait below keeps
  // alive.
  ThreadBody thread{body, context};
  // The size is what the thread may grow to, not what is committed at once.
  const HANDLE handle = CreateThread(nullptr, stackBytes, StartBody, &thread,
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == nullptr) return false;
  const bool ended = WaitForSingleObject(handle, INFINITE) == WAIT_OBJECT_0;
  CloseHandle(handle);
  return ended;
}

}  // namespace fixture
