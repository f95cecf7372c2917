// Writing a whole text file by the platform's file names.
#pragma once

#include <cstddef>

#include "platform/file_identity.h"
#include "platform/file_name.h"

namespace tolvanex {

// Creates or truncates `name` and writes `length` bytes of `text` to it, in
// text mode: on Windows each "\n" goes out as CR LF. False when the file
// cannot be created, a write fails or closing it fails (a full disk shows up
// there at the latest); what was written then stays. False, with the file
// left as it was, when `name` leads to the file `keep` identifies: the file
// opened is checked before it is truncated, so no other can take its place.
bool WriteTextFile(const FileNameChar* name, const char* text, std::size_t length,
                   const FileIdentity& keep);

}  // namespace tolvanex
