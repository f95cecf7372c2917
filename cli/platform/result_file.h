// A file a run writes its results to: the index, the overview page. A
// plain file is written to a new file beside it (".NAME.<digits>.tmp",
// locked while it is written), flushed to disk and put in its place at the
// end, so that no reader (and no power cut) ever meets half of it; the
// temporaries of it a killed run left are removed first. A FIFO, a
// terminal, a device or standard output is written into as the results
// come.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/problem.h"

namespace tolvanex_cli {

class ResultFile {
 public:
  // Finds where `path` goes and starts it with `header`; the problem, with
  // nothing written, when it may not be written there (a folder, a
  // read-only file, no such folder).
  static Result<std::unique_ptr<ResultFile>> Open(const NativePath& path, std::string_view header);
  ~ResultFile();
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  // The file is the standard output: console lines go to standard error.
  bool ToStandardOutput() const { return place_.isStandardOutput; }

  // The temporaries of this file that a killed run had left beside it, and
  // that Open removed: a run was killed while writing here.
  std::size_t LeftBehind() const { return leftBehind_; }

  void Add(std::string_view line);

  // Puts the whole file in place; the problem, with the old file (if any)
  // left as it was, when it cannot be written.
  Problem Finish();

 private:
  explicit ResultFile(ResultPlace place);
  void Flush();
  void Keep(const Problem& problem);

  static constexpr std::size_t kBufferSize = 1 << 20;
  ResultPlace place_;
  NativePath temporary_;
  FileHandle file_;
  std::string buffer_;
  Problem problem_;
  std::uint64_t written_ = 0;
  std::chrono::steady_clock::time_point flushed_;
  bool finished_ = false;
  std::size_t leftBehind_ = 0;
};

}  // namespace tolvanex_cli
