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
  // read-only file, no such folder). With `keepIfSame`, a plain file that
  // is already there is compared as the new one comes, and nothing is
  // written while they are the same: should they be the same to the end,
  // the old file is left as it is (its bytes, its time, its inode).
  static Result<std::unique_ptr<ResultFile>> Open(const NativePath& path, std::string_view header,
                                                  bool keepIfSame = false);
  ~ResultFile();
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  // The file is the standard output: console lines go to standard error.
  bool ToStandardOutput() const { return place_.isStandardOutput; }

  // The temporaries of this file that a killed run had left beside it, and
  // that Open removed: a run was killed while writing here.
  std::size_t LeftBehind() const { return leftBehind_; }

  void Add(std::string_view line);
  // Adds the bytes [offset, offset + length) of the open file `source`.
  // Where `source` is the old file itself and the bytes go where they
  // already are in it, they are neither read nor compared.
  void AddFrom(const FileHandle& source, std::uint64_t offset, std::uint64_t length);

  // Puts the whole file in place; the problem, with the old file (if any)
  // left as it was, when it cannot be written.
  Problem Finish();
  // After Finish: the new file was the old one byte for byte, left as it is.
  bool Unchanged() const { return unchanged_; }

 private:
  explicit ResultFile(ResultPlace place);
  Problem MakeTemporary();
  // How many of `bytes` equal the old file's next ones (the read kept).
  std::size_t Compare(std::string_view bytes);
  // Stops comparing: the new file made, holding the old bytes that matched.
  void Diverge();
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
  // Comparing with the old file: its size, how much of it matched so far,
  // and the piece of it read last, from `chunkAt_`.
  bool comparing_ = false;
  bool unchanged_ = false;
  FileHandle old_;
  std::uint64_t oldSize_ = 0;
  std::uint64_t matched_ = 0;
  std::uint64_t chunkAt_ = 0;
  std::string chunk_;
  // Whether a source of AddFrom is the old file: unknown until asked.
  enum class Same { kUnknown, kYes, kNo } sameAsOld_ = Same::kUnknown;
  std::string copy_;  // the bytes AddFrom read
};

}  // namespace tolvanex_cli
