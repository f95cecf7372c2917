// Thin layer over the C stream interface: 64-bit positions and a closing holder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

namespace tolvanex {

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
// Closes its file on every path out of the scope that owns it.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for reading in binary mode; null when it cannot be opened or
// names a directory.
std::FILE* OpenForReading(const char* path);

bool SeekTo(std::FILE* file, std::uint64_t offset);
// Positions the file `distance` bytes before its end.
bool SeekBeforeEnd(std::FILE* file, std::uint64_t distance);
bool SeekToEnd(std::FILE* file);
bool TellPosition(std::FILE* file, std::uint64_t& position);

}  // namespace tolvanex
