// Input files: opened without blocking, read at offsets.
#pragma once

#include <cstdint>

#include "platform/byte_source.h"
#include "platform/file_identity.h"
#include "platform/file_name.h"

namespace tolvanex {

struct InputFile {
  std::intptr_t handle;  // a file descriptor, or a Windows HANDLE
  bool sized;            // the size below is known
  std::uint64_t size;
  // The last modification, as seconds and nanoseconds since 1970-01-01 UTC.
  std::int64_t modifiedSeconds;
  std::uint32_t modifiedNanoseconds;
};

// Opens `name` for reading and tells which file it is. False, with nothing
// left open, when it cannot be opened or names a directory; the system's
// error code is then in `*error` when given (a directory gives the code of
// "Is a directory"). Never blocks on a pipe with no writer.
bool OpenInput(const FileNameChar* name, InputFile& file, FileIdentity& identity,
               int* error = nullptr);

void CloseInput(InputFile& file);

// The size and modification time of the plain file `name`, following links,
// as OpenInput gives them, without opening it. False when it cannot be
// examined or is not a plain file.
bool ExamineInputFile(const FileNameChar* name, InputFile& facts);

// The file's bytes, read at offsets; the file must stay open while the
// source is used. False when the file has no size to read by (a pipe).
bool InputSource(const InputFile& file, ByteSource& source);

// Tells the system how the file will be read: no read-ahead, its first
// `headBytes` at once and its last `tailBytes` soon, so that both are
// fetched together. Changes no byte that is read; advice the system does
// not take is ignored.
void AdviseReads(const InputFile& file, std::uint64_t headBytes, std::uint64_t tailBytes);

// Tells the system that the whole file will be read from start to end, so
// that it reads ahead of each read. Changes no byte that is read.
void AdviseSequentialReads(const InputFile& file);

// Closes its input on every path out of the scope that owns it.
struct InputHolder {
  InputFile file{};
  bool open = false;

  InputHolder() = default;
  InputHolder(const InputHolder&) = delete;
  InputHolder& operator=(const InputHolder&) = delete;
  ~InputHolder() {
    if (open) CloseInput(file);
  }
};

}  // namespace tolvanex
