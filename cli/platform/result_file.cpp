// Result files written beside their place and put in it whole.
#include "platform/result_file.h"

#include <string>

#include "platform/folders.h"
#include "text/strings.h"

namespace tolvanex_cli {
namespace {

using Clock = std::chrono::steady_clock;
using Char = NativePath::value_type;

// The temporary file beside `file`: hidden, named after it, never one that exists.
NativePath TemporaryBeside(const NativePath& file, unsigned attempt) {
  const std::size_t nameAt = file.size() - LastName(NativeView(file)).size();
  const auto stamp = Clock::now().time_since_epoch().count() + attempt;
  const NativePath suffix = PathFromText(Join({".", std::to_string(stamp), ".tmp"})).native();
  NativePath temporary = file.substr(0, nameAt);
  temporary += Char('.');
  return temporary.append(file, nameAt).append(suffix);
}

// Removes the temporaries of `file` that a killed run left beside it.
std::size_t RemoveLeftTemporariesOf(const NativePath& file) {
  const NativeView name = LastName(NativeView(file));
  NativePath folderPath = file.substr(0, file.size() - name.size());
  if (folderPath.empty()) folderPath = PathFromText(".").native();
  Folder folder;
  if (OpenFolderAt(folderPath, folder).Any()) return 0;
  const std::size_t removed =
      RemoveLeftTemporaries(folder, [name](NativeView of) { return of == name; });
  CloseFolder(folder);
  return removed;
}

}  // namespace

Result<std::unique_ptr<ResultFile>> ResultFile::Open(const NativePath& path,
                                                     std::string_view header) {
  ResultPlace place;
  if (Problem found = FindResultPlace(path, place); found.Any()) return found;
  std::unique_ptr<ResultFile> result(new ResultFile(std::move(place)));
  if (result->place_.kind == ResultPlace::Kind::kReplace) {
    result->leftBehind_ = RemoveLeftTemporariesOf(result->place_.file);
    Problem created;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      result->temporary_ = TemporaryBeside(result->place_.file, attempt);
      created = CreateNewFile(result->temporary_, result->file_);
      if (!created.Any()) break;
    }
    if (created.Any()) {
      result->temporary_.clear();
      return created;
    }
    // The new file keeps the permissions of the one it replaces.
    CopyPermissions(result->place_.file, result->file_);
  } else {
    result->file_ = result->place_.stream;
  }
  result->Add(header);
  return result;
}

ResultFile::ResultFile(ResultPlace place) : place_(std::move(place)), flushed_(Clock::now()) {
  buffer_.reserve(kBufferSize);
}

ResultFile::~ResultFile() {
  // Never finished (a refusal after it was opened): nothing is left behind.
  if (finished_) return;
  if (file_.handle != -1) SyncAndClose(file_, false);
  if (!temporary_.empty()) RemoveFile(temporary_);
}

void ResultFile::Keep(const Problem& problem) {
  if (!problem_.Any()) problem_ = problem;
}

void ResultFile::Flush() {
  if (!buffer_.empty() && !problem_.Any()) {
    Keep(WriteToFile(file_, buffer_));
    const std::uint64_t from = written_;
    written_ += buffer_.size();
    // What is written goes on to the disk meanwhile: the flush before the
    // file is put in place then waits for little.
    if (place_.kind == ResultPlace::Kind::kReplace) StartWriteBack(file_, from, written_);
  }
  buffer_.clear();
  flushed_ = Clock::now();
}

void ResultFile::Add(std::string_view line) {
  if (buffer_.size() + line.size() > kBufferSize) Flush();
  buffer_.append(line);
  // A reader of a stream gets the records as they come, a few at a time.
  if (place_.kind == ResultPlace::Kind::kStream &&
      Clock::now() - flushed_ >= std::chrono::milliseconds(50)) {
    Flush();
  }
}

Problem ResultFile::Finish() {
  finished_ = true;
  Flush();
  const bool replace = place_.kind == ResultPlace::Kind::kReplace;
  Keep(SyncAndClose(file_, replace));
  if (replace && !problem_.Any()) Keep(MoveIntoPlace(temporary_, place_.file));
  if (replace && problem_.Any()) RemoveFile(temporary_);
  return problem_;
}

}  // namespace tolvanex_cli
