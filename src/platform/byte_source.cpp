/*
 * Serves reads from a block of memory: MemorySource keeps only the pointer and size, and its
 * callback copies out the range asked for.
 */
#include "platform/byte_source.h"

#include <cstring>

namespace tolvanex {
namespace {

bool ReadFromMemory(const ByteSource& self, std::uint64_t offset, void* buffer,
                    std::size_t length) {
  if (!Within(self.size, offset, length)) return false;
  // An empty read skips memcpy, which requires valid pointers even for zero bytes.
  if (length > 0)
    std::memcpy(buffer, static_cast<const std::uint8_t*>(self.context) + offset, length);
  return true;
}

}  // namespace

ByteSource MemorySource(const std::uint8_t* data, std::uint64_t size) {
  return ByteSource{ReadFromMemory, data, size};
}

}  // namespace tolvanex
