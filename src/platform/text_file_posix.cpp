#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/text_file.h"

namespace tolvanex {

bool WriteTextFile(const FileNameChar* name, const char* text, std::size_t length) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool written = true;
  while (written && length > 0) {
    const ssize_t n = write(fd, text, length);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) {
      text += n;
      length -= static_cast<std::size_t>(n);
    }
  }
  const bool closed = close(fd) == 0;
  return written && closed;
}

}  // namespace tolvanex
