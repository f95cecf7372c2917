/*
 * Writes the index through one large buffer into a time-stamped temporary file, then moves that
 * file over the target. The constructor opens the stream and writes the header, Add appends text
 * without checking, and Finish closes, checks and moves. Finish comes last, since it closes the
 * stream that Add writes to.
 */
#include "index_file.h"

#include <chrono>
#include <cstdio>

#include "platform.h"
#include "text.h"

namespace tolvanex_cli {

namespace fs = std::filesystem;

IndexFile::IndexFile(const fs::path& index, std::string_view header) : index_(index) {
  const fs::path folder = index_.has_parent_path() ? index_.parent_path() : fs::path(".");
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  temporary_ = folder / PathFromText(Join({".", ShownPath(index_.filename().native()), ".",
                                           std::to_string(stamp), ".tmp"}));
  // Large writes: the index of a big library goes out in few calls.
  buffer_ = std::make_unique<char[]>(kBufferSize);
  // Set before the open, as libstdc++ ignores a buffer given to an open file.
  out_.rdbuf()->pubsetbuf(buffer_.get(), kBufferSize);
  out_.open(temporary_, std::ios::binary | std::ios::trunc);
  Add(header);
}

void IndexFile::Add(std::string_view line) {
  out_.write(line.data(), static_cast<std::streamsize>(line.size()));
}

bool IndexFile::Finish() {
  // Closing flushes the rest, and an earlier failed Add still shows in the stream's state.
  out_.close();
  const char* problem = nullptr;
  if (!out_) {
    problem = "cannot write it";
  } else if (!MoveIntoPlace(temporary_.native(), index_.native())) {
    problem = "cannot put it in place";
  }
  if (problem == nullptr) return true;
  std::error_code ignored;
  fs::remove(temporary_, ignored);
  std::fprintf(stderr, "tolvanex: the index '%s': %s\n", ShownPath(index_.native()).c_str(),
               problem);
  return false;
}

}  // namespace tolvanex_cli
