// The form of a path that the platform opens files by.
#pragma once

namespace tolvanex {

// Windows opens files by the caller's UTF-16 path, so that names outside the
// ANSI code page open at all and are never mapped to another file's name.
// POSIX opens them by the narrow (UTF-8) path.
#if defined(_WIN32)
using FileNameChar = wchar_t;
#else
using FileNameChar = char;
#endif

}  // namespace tolvanex
