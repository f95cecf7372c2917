// The system's own words for an error code.
#pragma once

#include <string>

namespace tolvanex {

// The text the system gives for `code` (errno on POSIX, a GetLastError code
// on Windows), in UTF-8, without a final period or line end: "Permission
// denied", "Access is denied".
std::string SystemErrorText(int code);

}  // namespace tolvanex
