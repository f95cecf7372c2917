// Whether two paths name the same existing file.
#pragma once

#include "platform/file_name.h"

namespace tolvanex {

// True when both names exist and lead to the same file, whatever their
// spelling: "./a.mp3", letter case where the file system ignores it,
// symbolic links and hard links included.
bool NameSameFile(const FileNameChar* first, const FileNameChar* second);

}  // namespace tolvanex
