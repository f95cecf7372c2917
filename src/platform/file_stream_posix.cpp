#include "platform/file_stream.h"

namespace tolvanex {

std::FILE* CreateForWriting(const FileNameChar* name) {
  std::FILE* file = std::fopen(name, "w");
  // The report goes out in one write, straight from the caller's buffer.
  if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

}  // namespace tolvanex
