// Paths as the platform has them (bytes on POSIX, UTF-16 on Windows): made
// from the tool's UTF-8 arguments, shown in messages and the index, given to
// the library, joined and taken apart at their separators.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tolvanex/tolvanex.h"

namespace tolvanex_cli {

// A path in the platform's own form: bytes on POSIX, UTF-16 on Windows.
using NativePath = std::filesystem::path::string_type;
using NativeView = std::basic_string_view<NativePath::value_type>;
using PathString = std::basic_string<TolvanexPathChar>;

// Windows names are UTF-16: a lone surrogate in one shows in the three-byte
// form UTF-8 would give it (WTF-8).
inline constexpr bool kPathsAreUtf16 = sizeof(NativePath::value_type) == 2;
inline constexpr NativePath::value_type kSeparator = std::filesystem::path::preferred_separator;

// '/' everywhere, and '\' on Windows; in a path or in its shown text.
template <typename Char>
constexpr bool IsSeparator(Char c) {
  return c == Char('/') || c == Char(kSeparator);
}

// `name` in `folder`, one separator between (a drive's root, D:\, ends in
// its own); `name` alone when there is no folder.
NativePath Joined(NativeView folder, NativeView name);

// What follows the last separator of `path` (all of it when it has none).
template <typename Char>
std::basic_string_view<Char> LastName(std::basic_string_view<Char> path) {
  std::size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1])) --start;
  return path.substr(start);
}

// A path given as UTF-8 text (a command-line argument).
std::filesystem::path PathFromText(const std::string& utf8);

// A path as the library's export takes it; empty when it has no UTF-16 form
// (a POSIX file name that is not UTF-8).
std::optional<PathString> LibraryPath(const NativePath& path);

// A path as messages and the index show it: the name's own bytes on POSIX
// (UTF-8 or not), UTF-8 on Windows (WTF-8 for a lone surrogate).
std::string ShownPath(const NativePath& path);

// The form of a path that opens whatever its length: on Windows the
// extended-length form of its absolute path (\\?\C:\..., \\?\UNC\...); on
// POSIX the path itself.
NativePath OpenablePath(const NativePath& path);

// A key under which two paths compare equal when the file system takes them
// for the same name: on Windows letter case is ignored as the system's
// ordinal case-insensitive comparison ignores it, non-ASCII letters too.
std::string NameKey(const NativePath& path);
// NameKey(name) == key, without a key made where the platform's is the name.
bool NameKeyIs(NativeView name, std::string_view key);

// The name of the file a temporary beside it is written for: NAME of
// ".NAME.<digits>.tmp"; empty for any other name.
NativeView TemporaryOf(NativeView name);

}  // namespace tolvanex_cli
