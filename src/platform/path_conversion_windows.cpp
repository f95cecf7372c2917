#include <windows.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/path_conversion.h"

namespace tolvanex {

void ConvertPath(const TolvanexPathChar* wide, NarrowPath& out) {
  out.text[0] = '\0';
  out.overLong.clear();
  if (wide == nullptr) return;
  // ANSI code page, no flags and no substitute character; the scratch buffer
  // starts empty, so a failed conversion leaves an empty path.
  std::vector<char> scratch(2 * (std::wcslen(wide) + 1));
  scratch[0] = '\0';
  WideCharToMultiByte(CP_ACP, 0, wide, -1, scratch.data(), static_cast<int>(scratch.size()),
                      nullptr, nullptr);
  scratch.back() = '\0';
  const std::size_t length = std::strlen(scratch.data());
  if (length < kNarrowPathSize) {
    std::memcpy(out.text, scratch.data(), length + 1);
  } else {
    out.overLong.assign(scratch.data(), length);
  }
}

const FileNameChar* FileNameOf(const TolvanexPathChar* wide, const NarrowPath&) {
  // The narrow form may have lost characters or mapped them to others
  // ("Ł" to "L"); the wide path names exactly the caller's file.
  return wide != nullptr ? wide : L"";
}

// Windows opens files by the wide path itself.
void NarrowFormOf(const FileNameChar* name, NarrowPath& out) { ConvertPath(name, out); }

}  // namespace tolvanex
