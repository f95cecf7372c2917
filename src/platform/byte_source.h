// Random access to the bytes of one input of known size: a file, or memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvanex {

struct ByteSource {
  // Reads exactly `length` bytes at `offset` into `buffer`; false, with the
  // buffer's contents unspecified, when they are not all there.
  bool (*readAt)(const ByteSource& self, std::uint64_t offset, void* buffer, std::size_t length);
  const void* context;
  std::uint64_t size;
};

inline bool ReadAt(const ByteSource& source, std::uint64_t offset, void* buffer, std::size_t length) {
  return source.readAt(source, offset, buffer, length);
}

// True when [offset, offset + length) lies inside `size` bytes; no sum can wrap.
constexpr bool Within(std::uint64_t size, std::uint64_t offset, std::uint64_t length) {
  return offset <= size && length <= size - offset;
}

// The `size` bytes at `data`, which must outlive the source.
ByteSource MemorySource(const std::uint8_t* data, std::uint64_t size);

}  // namespace tolvanex
