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
  // The `length` bytes at `offset` where the source already holds them, valid
  // until its next read; null otherwise. Null for a source that never lends.
  const std::uint8_t* (*lend)(const ByteSource& self, std::uint64_t offset,
                              std::size_t length) = nullptr;
};

inline bool ReadAt(const ByteSource& source, std::uint64_t offset, void* buffer,
                   std::size_t length) {
  return source.readAt(source, offset, buffer, length);
}

// Held bytes to look at in place, or null: then ReadAt copies them.
inline const std::uint8_t* Lend(const ByteSource& source, std::uint64_t offset,
                                std::size_t length) {
  return source.lend != nullptr ? source.lend(source, offset, length) : nullptr;
}

// True when [offset, offset + length) lies inside `size` bytes; no sum can wrap.
constexpr bool Within(std::uint64_t size, std::uint64_t offset, std::uint64_t length) {
  return offset <= size && length <= size - offset;
}

// The `size` bytes at `data`, which must outlive the source.
ByteSource MemorySource(const std::uint8_t* data, std::uint64_t size);

}  // namespace tolvanex
