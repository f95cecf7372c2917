/*
 * Compares two names by the device and inode that stat finds, following links; a name that stat
 * cannot examine matches nothing.
 */
#include <sys/stat.h>

#include "platform/file_identity.h"

namespace tolvanex {

bool NameSameFile(const FileNameChar* first, const FileNameChar* second) {
  struct stat a {};
  struct stat b {};
  return stat(first, &a) == 0 && stat(second, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace tolvanex
