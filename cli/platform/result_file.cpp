// Result files written beside their place and put in it whole.
#include "platform/result_file.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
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
                                                     std::string_view header, bool keepIfSame) {
  ResultPlace place;
  if (Problem found = FindResultPlace(path, place); found.Any()) return found;
  std::unique_ptr<ResultFile> result(new ResultFile(std::move(place)));
  if (result->place_.kind == ResultPlace::Kind::kReplace) {
    result->leftBehind_ = RemoveLeftTemporariesOf(result->place_.file);
    // The old file, to be left as it is should the new one be the same.
    result->comparing_ =
        keepIfSame && !OpenForReading(result->place_.file, result->old_, result->oldSize_).Any();
    if (!result->comparing_) {
      if (Problem created = result->MakeTemporary(); created.Any()) return created;
    }
  } else {
    result->file_ = result->place_.stream;
  }
  result->Add(header);
  return result;
}

Problem ResultFile::MakeTemporary() {
  Problem created;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temporary_ = TemporaryBeside(place_.file, attempt);
    created = CreateNewFile(temporary_, file_);
    if (!created.Any()) break;
  }
  if (created.Any()) {
    temporary_.clear();
    return created;
  }
  // The new file keeps the permissions of the one it replaces.
  CopyPermissions(place_.file, file_);
  return {};
}

std::size_t ResultFile::Compare(std::string_view bytes) {
  std::size_t same = 0;
  while (same < bytes.size() && matched_ < oldSize_) {
    if (matched_ >= chunkAt_ + chunk_.size()) {
      const std::uint64_t left = oldSize_ - matched_;
      chunk_.resize(left < kBufferSize ? static_cast<std::size_t>(left) : kBufferSize);
      chunkAt_ = matched_;
      if (ReadFileAt(old_, chunkAt_, chunk_.size(), chunk_.data()).Any()) {
        chunk_.clear();
        return same;
      }
    }
    const auto at = static_cast<std::size_t>(matched_ - chunkAt_);
    const std::size_t n = std::min(chunk_.size() - at, bytes.size() - same);
    // Equal as a whole, most of the time: the place of a difference is
    // looked for only where there is one.
    const char* mine = bytes.data() + same;
    const char* old = chunk_.data() + at;
    const std::size_t equal =
        std::memcmp(mine, old, n) == 0
            ? n
            : static_cast<std::size_t>(std::mismatch(mine, mine + n, old).first - mine);
    same += equal;
    matched_ += equal;
    if (equal < n) break;
  }
  return same;
}

void ResultFile::Diverge() {
  comparing_ = false;
  Problem problem = MakeTemporary();
  // The old bytes that matched, copied into the new file.
  std::string piece;
  for (std::uint64_t at = 0; !problem.Any() && at < matched_;) {
    const std::uint64_t left = matched_ - at;
    piece.resize(left < kBufferSize ? static_cast<std::size_t>(left) : kBufferSize);
    problem = ReadFileAt(old_, at, piece.size(), piece.data());
    if (!problem.Any()) problem = WriteToFile(file_, piece);
    at += piece.size();
  }
  written_ = matched_;
  CloseFile(old_);
  chunk_ = std::string();
  if (problem.Any()) Keep(problem);
}

ResultFile::ResultFile(ResultPlace place) : place_(std::move(place)), flushed_(Clock::now()) {
  buffer_.reserve(kBufferSize);
}

ResultFile::~ResultFile() {
  if (comparing_) CloseFile(old_);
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
  if (comparing_) {
    // What is the same as the old file is not written; at the first byte
    // that differs, the new file is started with the old bytes before it.
    const std::size_t same = Compare(line);
    if (same == line.size()) return;
    line.remove_prefix(same);
    Diverge();
  }
  if (buffer_.size() + line.size() > kBufferSize) Flush();
  buffer_.append(line);
  // A reader of a stream gets the records as they come, a few at a time.
  if (place_.kind == ResultPlace::Kind::kStream &&
      Clock::now() - flushed_ >= std::chrono::milliseconds(50)) {
    Flush();
  }
}

void ResultFile::AddFrom(const FileHandle& source, std::uint64_t offset, std::uint64_t length) {
  if (comparing_ && matched_ == offset && length <= oldSize_ - matched_) {
    if (sameAsOld_ == Same::kUnknown) sameAsOld_ = SameFile(source, old_) ? Same::kYes : Same::kNo;
    if (sameAsOld_ == Same::kYes) {
      matched_ += length;
      return;
    }
  }
  while (length > 0) {
    copy_.resize(length < kBufferSize ? static_cast<std::size_t>(length) : kBufferSize);
    if (const Problem problem = ReadFileAt(source, offset, copy_.size(), copy_.data());
        problem.Any()) {
      // What should have been written is not: the old file stays.
      if (comparing_) Diverge();
      Keep(problem);
      return;
    }
    Add(copy_);
    offset += copy_.size();
    length -= copy_.size();
  }
}

Problem ResultFile::Finish() {
  finished_ = true;
  if (comparing_ && matched_ == oldSize_) {
    // Byte for byte the old file: left as it is, its time and all.
    comparing_ = false;
    CloseFile(old_);
    unchanged_ = true;
    return {};
  }
  if (comparing_) Diverge();  // the old file is longer
  Flush();
  const bool replace = place_.kind == ResultPlace::Kind::kReplace;
  Keep(SyncAndClose(file_, replace));
  if (replace && !problem_.Any()) Keep(MoveIntoPlace(temporary_, place_.file));
  if (replace && problem_.Any()) RemoveFile(temporary_);
  return problem_;
}

}  // namespace tolvanex_cli
