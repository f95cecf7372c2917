// The report's stream: created by the platform's file names, closed by a holder.
#pragma once

#include <cstdio>
#include <memory>

#include "platform/file_name.h"

namespace tolvanex {

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
// Closes its file on every path out of the scope that owns it.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Creates or truncates `name` for writing in text mode, unbuffered.
std::FILE* CreateForWriting(const FileNameChar* name);

}  // namespace tolvanex
