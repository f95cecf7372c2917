// Joining a folder and a name, the same on every platform.
#include "platform/paths.h"

namespace tolvanex_cli {

NativePath Joined(NativeView folder, NativeView name) {
  NativePath path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder);
  if (!folder.empty() && !IsSeparator(folder.back())) path += kSeparator;
  return path.append(name);
}

NativeView TemporaryOf(NativeView name) {
  constexpr NativePath::value_type kTmp[] = {'.', 't', 'm', 'p'};
  const NativeView tmp(kTmp, 4);
  // The shortest name let through has 8 characters, such as ".a.1.tmp".
  if (name.size() < 1 + 1 + 2 + tmp.size() || name.front() != '.' || !name.ends_with(tmp)) {
    return {};
  }
  std::size_t at = name.size() - tmp.size();
  const std::size_t digitsEnd = at;
  while (at > 0 && name[at - 1] >= '0' && name[at - 1] <= '9') --at;
  // In ".ab.12.tmp" the digits run from 4 up to 6, so NAME is the 2 characters from 1, "ab"; with
  // `at` below 3 NAME would be empty.
  if (at == digitsEnd || at < 3 || name[at - 1] != '.') return {};
  return name.substr(1, at - 2);
}

}  // namespace tolvanex_cli
