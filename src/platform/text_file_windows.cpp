#include <cstdio>

#include "platform/text_file.h"

namespace tolvanex {

bool WriteTextFile(const FileNameChar* name, const char* text, std::size_t length) {
  std::FILE* file = _wfopen(name, L"w");
  if (file == nullptr) return false;
  // Unbuffered: the text goes out straight from the caller's buffer.
  std::setvbuf(file, nullptr, _IONBF, 0);
  const bool written = std::fwrite(text, 1, length, file) == length;
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

}  // namespace tolvanex
