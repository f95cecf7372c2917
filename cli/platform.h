// What the tool does differently on POSIX and on Windows.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "tolvanex/tolvanex.h"

namespace tolvanex_cli {

using PathString = std::basic_string<TolvanexPathChar>;
// A path in the platform's own form: bytes on POSIX, UTF-16 on Windows.
using NativePath = std::filesystem::path::string_type;

// A path given as UTF-8 text (a command-line argument).
std::filesystem::path PathFromText(const std::string& utf8);

// A path as the library takes it; empty when it has no UTF-16 form (a POSIX
// file name that is not UTF-8).
std::optional<PathString> LibraryPath(const NativePath& path);

// A path as messages show it: UTF-8 on POSIX (the name's own bytes), UTF-8
// on Windows.
std::string ShownPath(const NativePath& path);

// A key under which two paths compare equal when the file system takes them
// for the same name: on Windows letter case is ignored as the system's
// ordinal case-insensitive comparison ignores it, non-ASCII letters too.
std::string NameKey(const NativePath& path);

// True when a folder's entry is a symbolic link (or, on Windows, any
// reparse point such as a junction): the walk never descends through one.
bool IsLink(const std::filesystem::directory_entry& entry);

bool IsTerminal(std::FILE* stream);

// Puts the file `from` in the place of `to` in one step, replacing what is
// there: a reader sees the old file or the new one, never part of either.
bool MoveIntoPlace(const NativePath& from, const NativePath& to);

// Ctrl-C (and, on Windows, Ctrl-Break) from the first call on: the first one
// only sets the flag that Interrupted() reads; a second one ends the process
// at once, as if nothing were watching.
void WatchInterrupts();
bool Interrupted();

}  // namespace tolvanex_cli
