// A source that counts its reads, over an image in memory: for tests of how
// few reads a stage makes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/byte_source.h"

namespace fixture {

struct CountingSource {
  tolvanex::ByteSource memory;
  mutable int reads;
};

inline bool CountedRead(const tolvanex::ByteSource& self, std::uint64_t offset, void* buffer,
                        std::size_t length) {
  const auto& counting = *static_cast<const CountingSource*>(self.context);
  ++counting.reads;
  return tolvanex::ReadAt(counting.memory, offset, buffer, length);
}

}  // namespace fixture
