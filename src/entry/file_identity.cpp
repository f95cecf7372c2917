/*
 * Settles file identity through std::filesystem on Windows and through stat elsewhere.
 */
#include "entry/file_identity.h"

#if defined(_WIN32)
#include <filesystem>
#include <system_error>
#else
#include <sys/stat.h>
#endif

namespace tolvanex {

bool NameSameFile(const char* first, const char* second) {
#if defined(_WIN32)
  std::error_code error;
  return std::filesystem::equivalent(first, second, error) && !error;
#else
  struct stat a {};
  struct stat b {};
  // Inode numbers can repeat across devices, so both fields must match; a failed stat gives false.
  return stat(first, &a) == 0 && stat(second, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
#endif
}

}  // namespace tolvanex
