// Thin layer over the C stream interface: opening by the platform's file
// names, 64-bit positions and a closing holder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/file_name.h"

namespace tolvanex {

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
// Closes its file on every path out of the scope that owns it.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens `name` for reading in binary mode, unbuffered; null when it cannot be
// opened or names a directory. Never blocks on a pipe with no writer.
std::FILE* OpenForReading(const FileNameChar* name);

// Creates or truncates `name` for writing in text mode, unbuffered.
std::FILE* CreateForWriting(const FileNameChar* name);

bool SeekTo(std::FILE* file, std::uint64_t offset);
// Positions the file `distance` bytes before its end.
bool SeekBeforeEnd(std::FILE* file, std::uint64_t distance);
bool SeekToEnd(std::FILE* file);
bool TellPosition(std::FILE* file, std::uint64_t& position);

}  // namespace tolvanex
