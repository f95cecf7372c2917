// Whether two paths name the same existing file.
#pragma once

namespace tolvanex {

// True when both paths exist and lead to the same file, whatever their
// spelling: "./a.mp3", symbolic links and hard links included.
bool NameSameFile(const char* first, const char* second);

}  // namespace tolvanex
