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

}  // namespace tolvanex_cli
