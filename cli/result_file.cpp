#include "result_file.h"

#include <cstdio>

#include "text.h"
#include "tolvanex/report_call.h"

namespace tolvanex_cli {
namespace {

using Clock = std::chrono::steady_clock;
using Char = NativePath::value_type;

// The temporary file beside `file`: hidden, named after it, never one that exists.
NativePath TemporaryBeside(const NativePath& file, unsigned attempt) {
  constexpr Char kSeparators[] = {'/', kPathsAreUtf16 ? Char('\\') : Char('/'), 0};
  const std::size_t slash = file.find_last_of(kSeparators);
  const std::size_t nameAt = slash == NativePath::npos ? 0 : slash + 1;
  const auto stamp = Clock::now().time_since_epoch().count() + attempt;
  const NativePath suffix = PathFromText(Join({".", std::to_string(stamp), ".tmp"})).native();
  NativePath temporary = file.substr(0, nameAt);
  temporary += Char('.');
  return temporary.append(file, nameAt).append(suffix);
}

}  // namespace

std::string ProblemText(const FileProblem& problem) {
  if (problem.what != nullptr) return problem.what;
  if (problem.isLink) return "its path holds a symbolic link, which is not followed";
  return tolvanex::SystemMessage(problem.systemError);
}

std::unique_ptr<ResultFile> ResultFile::Open(const char* what, const NativePath& path,
                                             std::string_view header, std::string& problem) {
  IndexPlace place;
  const FileProblem found = FindIndexPlace(path, place);
  if (found.Any()) {
    problem = ProblemText(found);
    return nullptr;
  }
  std::unique_ptr<ResultFile> index(new ResultFile(what, path, std::move(place)));
  if (index->place_.kind == IndexPlace::Kind::kReplace) {
    FileProblem created;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      index->temporary_ = TemporaryBeside(index->place_.file, attempt);
      created = CreateNewFile(index->temporary_, index->file_);
      if (!created.Any()) break;
    }
    if (created.Any()) {
      index->temporary_.clear();
      problem = ProblemText(created);
      return nullptr;
    }
    // The new index keeps the permissions of the one it replaces.
    CopyPermissions(index->place_.file, index->file_);
  } else {
    index->file_ = index->place_.stream;
  }
  index->Add(header);
  return index;
}

ResultFile::ResultFile(const char* what, const NativePath& shown, IndexPlace place)
    : what_(what), shown_(shown), place_(std::move(place)), flushed_(Clock::now()) {
  buffer_.reserve(kBufferSize);
}

ResultFile::~ResultFile() {
  // Never finished (a refusal after it was opened): nothing is left behind.
  if (finished_) return;
  if (file_.handle != -1) SyncAndClose(file_, false);
  if (!temporary_.empty()) RemoveFile(temporary_);
}

void ResultFile::Keep(const FileProblem& problem) {
  if (!problem_.Any()) problem_ = problem;
}

void ResultFile::Flush() {
  if (!buffer_.empty() && !problem_.Any()) {
    Keep(WriteToFile(file_, buffer_));
    const std::uint64_t from = written_;
    written_ += buffer_.size();
    // What is written goes on to the disk meanwhile: the flush before the
    // file is put in place then waits for little.
    if (place_.kind == IndexPlace::Kind::kReplace) StartWriteBack(file_, from, written_);
  }
  buffer_.clear();
  flushed_ = Clock::now();
}

void ResultFile::Add(std::string_view line) {
  if (buffer_.size() + line.size() > kBufferSize) Flush();
  buffer_.append(line);
  // A reader of a stream gets the records as they come, a few at a time.
  if (place_.kind == IndexPlace::Kind::kStream &&
      Clock::now() - flushed_ >= std::chrono::milliseconds(50)) {
    Flush();
  }
}

bool ResultFile::Finish() {
  finished_ = true;
  Flush();
  const bool replace = place_.kind == IndexPlace::Kind::kReplace;
  Keep(SyncAndClose(file_, replace));
  if (replace && !problem_.Any()) Keep(MoveIntoPlace(temporary_, place_.file));
  if (!problem_.Any()) return true;
  if (replace) RemoveFile(temporary_);
  std::fprintf(stderr, "tolvanex: %s '%s': cannot write it: %s\n", what_, ShownPath(shown_).c_str(),
               ProblemText(problem_).c_str());
  return false;
}

}  // namespace tolvanex_cli
