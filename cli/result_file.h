// A file a run writes its results to: the index, the overview page. A
// plain file is written to a new file beside it, flushed to disk and put in
// its place at the end, so that no reader (and no power cut) ever meets half
// of it; a FIFO, a terminal, a device or standard output is written into as
// the results come.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform.h"

namespace tolvanex_cli {

class ResultFile {
 public:
  // Finds where `path` (as given) goes, and starts it with `header`;
  // `what` names it in messages ("the index"). Null, with the reason in
  // `problem`, when it may not be written there (a folder, a read-only
  // file, no such folder): then nothing is written.
  static std::unique_ptr<ResultFile> Open(const char* what, const NativePath& path,
                                          std::string_view header, std::string& problem);
  ~ResultFile();
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  // The file is the standard output: console lines go to standard error.
  bool ToStandardOutput() const { return place_.isStandardOutput; }

  void Add(std::string_view line);

  // True once the whole file is in place. False, with a message told and
  // the old file (if any) left as it was, when it cannot be written.
  bool Finish();

 private:
  ResultFile(const char* what, const NativePath& shown, IndexPlace place);
  void Flush();
  void Keep(const FileProblem& problem);

  static constexpr std::size_t kBufferSize = 1 << 20;
  const char* what_;
  NativePath shown_;
  IndexPlace place_;
  NativePath temporary_;
  OutputFile file_;
  std::string buffer_;
  FileProblem problem_;
  std::uint64_t written_ = 0;
  std::chrono::steady_clock::time_point flushed_;
  bool finished_ = false;
};

// A problem with a file as one phrase: the system's words, or the tool's own.
std::string ProblemText(const FileProblem& problem);

}  // namespace tolvanex_cli
