#include "platform/file_stream.h"

namespace tolvanex {

std::FILE* CreateForWriting(const FileNameChar* name) {
  // Text mode: the report's lines end in CR LF, as the platform's do.
  std::FILE* file = _wfopen(name, L"w");
  // The report goes out in one write, straight from the caller's buffer.
  if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

}  // namespace tolvanex
