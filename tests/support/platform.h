// What the tests must know about the platform they run on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace fixture {

// A text file the library wrote, with each of the platform's line ends turned
// into "\n". A bare "\n" where the platform writes CR LF shows as "[LF]", so
// that a comparison with the expected text fails.
std::string FromTextFile(const std::string& bytes);

// Extends the file to `size` bytes without writing them, as a sparse file
// where the file system keeps one; false when it cannot.
bool ExtendSparse(const std::filesystem::path& path, std::uint64_t size);

// The bytes the file system holds for the file; fewer than its size when the
// file is sparse.
std::uint64_t AllocatedBytes(const std::filesystem::path& path);

// Runs `body(context)` on a new thread with a stack of `stackBytes`, as a
// host asks for one (the platform may round it up), and waits for it to end.
// False when no such thread could be started.
bool RunOnThread(std::size_t stackBytes, void (*body)(void*), void* context);

}  // namespace fixture
