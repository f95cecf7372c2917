// The platform layer on POSIX: paths are bytes, folders are descriptors in
// which files are made by name, Ctrl-C and SIGWINCH set flags.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "text/utf8.h"
#include "tolvanex/report_call.h"

namespace tolvanex_cli {
namespace {

// Read by every worker while a signal handler may set them.
std::atomic<bool> interrupted{false};
// Starts true, so the first TerminalResized() reports a change before any signal has come.
std::atomic<bool> resized{true};
static_assert(std::atomic<bool>::is_always_lock_free,
              "a signal handler may only touch a lock-free flag");

// Touch nothing but the flags (errno included).
extern "C" void OnInterrupt(int) { interrupted.store(true, std::memory_order_relaxed); }
extern "C" void OnResize(int) { resized.store(true, std::memory_order_relaxed); }

int Descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

// Call it before anything else that may set errno, close() included.
Problem Errno() { return Problem{errno}; }

// The folder a path's last name is in.
NativePath FolderOf(const NativePath& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == NativePath::npos) return ".";
  // "/a" gives "/", and "/a/b" gives "/a".
  return slash == 0 ? NativePath("/") : path.substr(0, slash);
}

Problem CanMakeFilesIn(const NativePath& folder) {
  // Making a file takes both write and search permission on the folder; AT_EACCESS asks for the
  // effective user, as open() itself would.
  return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? Problem{} : Errno();
}

}  // namespace

std::filesystem::path PathFromText(const std::string& utf8) { return std::filesystem::path(utf8); }

std::optional<PathString> LibraryPath(const NativePath& path) { return Utf8ToUtf16(path); }

std::string ShownPath(const NativePath& path) { return path; }

NativePath OpenablePath(const NativePath& path) { return path; }

std::string NameKey(const NativePath& path) { return path; }

bool NameKeyIs(NativeView name, std::string_view key) { return name == key; }

Problem ListFolder(const NativePath& path, std::vector<FolderEntry>& entries) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return Errno();
  const int fd = dirfd(dir);
  for (;;) {
    // readdir returns null at the end and on failure alike, and only errno tells them apart; the
    // fstatat calls below may have left a code in it, so it is cleared each time round.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    bool isLink = entry->d_type == DT_LNK;
    bool isFolder = entry->d_type == DT_DIR;
    // Some file systems give no type with the entry, and a link's own type does not say whether it
    // leads to a folder; other entries need no further system call.
    if (entry->d_type == DT_UNKNOWN || isLink) {
      // The type the entry leads to, and whether it is a link itself.
      struct stat info {};
      if (entry->d_type == DT_UNKNOWN && fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        isLink = S_ISLNK(info.st_mode);
        isFolder = S_ISDIR(info.st_mode);
      }
      // A link whose target is missing or cannot be examined is listed as a link that is no
      // folder.
      if (isLink) isFolder = fstatat(fd, name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    }
    entries.push_back({NativePath(name), isFolder, isLink});
  }
  // Taken before closedir can change errno; at the normal end it is 0, which makes a Problem with
  // no system error.
  const Problem problem{errno};
  closedir(dir);
  return problem;
}

bool IsFolderPath(const NativePath& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsLinkPath(const NativePath& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

unsigned UsableProcessors() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  // Falls through to the hardware count when the call fails, as it does where the machine has more
  // processors than cpu_set_t can hold.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
#endif
  const unsigned hardware = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when it cannot tell.
  return hardware > 0 ? hardware : 1;
}

namespace {

// The file `file` describes is the one standard output writes to.
bool IsStandardOutputFile(const struct stat& file) {
  struct stat output {};
  // Device and inode together name a file whatever path led to it; an inode alone is unique only
  // within its file system.
  return fstat(STDOUT_FILENO, &output) == 0 && file.st_dev == output.st_dev &&
         file.st_ino == output.st_ino;
}

}  // namespace

bool IsStandardOutput(const NativePath& path) {
  struct stat file {};
  return stat(path.c_str(), &file) == 0 && IsStandardOutputFile(file);
}

std::size_t TerminalColumns(std::FILE* stream) {
  // A static's initializer runs once, even with several threads calling, so the handler is
  // installed by the first call, terminal or not.
  static const bool watching = [] {
    struct sigaction action {};
    action.sa_handler = OnResize;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets a read or write that the signal interrupts carry on instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    return sigaction(SIGWINCH, &action, nullptr) == 0;
  }();
  static_cast<void>(watching);
  const int fd = fileno(stream);
  if (isatty(fd) == 0) return 0;
  winsize size{};
  // A pseudo-terminal nobody gave a size reports 0 columns.
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

// Reading and clearing are one step, so a signal that arrives between them is not lost.
bool TerminalResized() { return resized.exchange(false, std::memory_order_relaxed); }

Problem OpenOutputFolder(const NativePath& path, Folder& folder) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The error from create_directories matters only when the open fails: it then tells why better
  // than errno, which would often just say that the folder is missing.
  if (fd < 0) return error ? Problem{error.value()} : Errno();
  // Asked through the descriptor, so the answer is about the folder that was opened, even if the
  // path has been renamed since.
  if (faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    const Problem problem = Errno();
    close(fd);
    return problem;
  }
  folder.handle = fd;
  folder.path = path;
  return {};
}

Problem OpenFolderIn(const Folder& parent, const NativePath& name, Folder& folder) {
  const int at = Descriptor(parent.handle);
  const auto openIt = [&] {
    return openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  };
  int fd = openIt();
  if (fd < 0 && errno == ENOENT) {
    // EEXIST means someone else made the name between the two calls; the second open then takes
    // it, still refusing a link.
    if (mkdirat(at, name.c_str(), 0777) != 0 && errno != EEXIST) return Errno();
    fd = openIt();
  }
  if (fd < 0) {
    const Problem problem = Errno();
    struct stat info {};
    // O_NOFOLLOW refuses a link as ELOOP, or ENOTDIR on some systems.
    if ((problem.systemError == ELOOP || problem.systemError == ENOTDIR) &&
        fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
      return Problem{0, true};
    }
    return problem;
  }
  folder.handle = fd;
  folder.path = Joined(parent.path, name);
  return {};
}

void CloseFolder(Folder& folder) {
  if (folder.handle >= 0) close(Descriptor(folder.handle));
  // With -1 here a second CloseFolder does nothing.
  folder.handle = -1;
}

NativePath NameInFolder(const Folder&, const NativePath& name) { return name; }

namespace {

// Where the link `path` leads through links to links, none of them there
// yet at its end: each relative target taken from the link's own folder.
Problem FollowLinks(const NativePath& path, NativePath& target) {
  target = path;
  // The limit ends a circle of links, which is then reported as ELOOP.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    // ENOENT is the expected end: `target` now holds the name to create.
    if (lstat(target.c_str(), &info) != 0) return errno == ENOENT ? Problem{} : Errno();
    if (!S_ISLNK(info.st_mode)) return {};
    std::string to(4096, '\0');
    const ssize_t n = readlink(target.c_str(), to.data(), to.size());
    if (n < 0) return Errno();
    // readlink cuts a long target short without saying so, hence a full buffer counts as too long;
    // up to 4095 bytes pass.
    if (static_cast<std::size_t>(n) >= to.size()) return Problem{ENAMETOOLONG};
    to.resize(static_cast<std::size_t>(n));
    if (to.empty()) return Problem{ENOENT};
    // A link "/a/l" that holds "b/c" leads to "/a/b/c"; one that holds "/b/c" leads there as it
    // stands.
    target = to.front() == '/' ? to : FolderOf(target) + "/" + to;
  }
  return Problem{ELOOP};
}

}  // namespace

Problem FindResultPlace(const NativePath& path, ResultPlace& place) {
  struct stat info {};
  // stat follows links, so ENOENT covers both a missing file and a link whose target is missing.
  if (stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return Errno();
    // A new file, or a link to one not made yet: made where the links
    // lead, and the links kept.
    place.kind = ResultPlace::Kind::kReplace;
    place.file = path;
    if (IsLinkPath(path)) {
      if (Problem followed = FollowLinks(path, place.file); followed.Any()) return followed;
    }
    return CanMakeFilesIn(FolderOf(place.file));
  }
  if (S_ISDIR(info.st_mode)) return Problem{EISDIR};
  if (S_ISBLK(info.st_mode)) return ProblemSaying("it is a block device");
  // A plain file that standard output writes to is not replaced: after a rename the output would
  // go on into the old file, which no longer has the name.
  if (S_ISREG(info.st_mode) && !IsStandardOutputFile(info)) {
    place.kind = ResultPlace::Kind::kReplace;
    place.file = path;
    if (IsLinkPath(path)) {
      // The rename must hit the file the link leads to; on the link's own path it would replace
      // the link.
      char* resolved = realpath(path.c_str(), nullptr);
      if (resolved == nullptr) return Errno();
      place.file = resolved;
      std::free(resolved);
    }
    // A rename needs permission on the folder only, so without this check a read-only file would
    // be replaced as well.
    if (faccessat(AT_FDCWD, place.file.c_str(), W_OK, AT_EACCESS) != 0) return Errno();
    return CanMakeFilesIn(FolderOf(place.file));
  }
  // A FIFO, a terminal, a device, or standard output itself: written into,
  // standard output where it already is (appended to, when it was opened so).
  int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Errno();
  struct stat opened {};
  place.kind = ResultPlace::Kind::kStream;
  // Asked again of the open descriptor, since the path may name something else than at the stat
  // above.
  place.isStandardOutput = fstat(fd, &opened) == 0 && IsStandardOutputFile(opened);
  if (place.isStandardOutput) {
    close(fd);
    // The duplicate shares standard output's position and append mode, and closing it leaves
    // standard output itself open.
    fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return Errno();
  }
  place.stream.handle = fd;
  return {};
}

Problem CreateNewFile(const NativePath& path, FileHandle& file) {
  // O_EXCL fails on any existing name, a link included, so nothing already there is ever written
  // over.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return Errno();
  // Held while it is written, so that no other run takes it for one a killed
  // run left; one that such a run removed meanwhile is made again.
  struct stat made {};
  struct stat named {};
  // A cleaning run may lock and unlink the file between the open and this lock; the descriptor
  // would then hold a file without a name, which the comparison of inodes shows.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &made) != 0 ||
      lstat(path.c_str(), &named) != 0 || made.st_dev != named.st_dev ||
      made.st_ino != named.st_ino) {
    close(fd);
    // Each failure above, a refused lock included, is reported as if the name were taken.
    return Problem{EEXIST};
  }
  // The lock lasts as long as this open file does and goes when it is closed.
  file.handle = fd;
  return {};
}

Problem OpenFolderAt(const NativePath& path, Folder& folder) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Errno();
  folder.handle = fd;
  folder.path = path;
  return {};
}

std::size_t RemoveLeftTemporaries(const Folder& folder,
                                  const std::function<bool(NativeView name)>& ours) {
  const int at = Descriptor(folder.handle);
  // closedir closes the descriptor that fdopendir was given, so it gets a duplicate and the
  // folder's own handle stays open.
  const int listed = fcntl(at, F_DUPFD_CLOEXEC, 0);
  if (listed < 0) return 0;
  DIR* dir = fdopendir(listed);
  if (dir == nullptr) {
    // After a failed fdopendir the duplicate still belongs to this function.
    close(listed);
    return 0;
  }
  std::size_t removed = 0;
  while (const dirent* entry = readdir(dir)) {
    const NativeView name(entry->d_name);
    const NativeView of = TemporaryOf(name);
    // The name is judged before the file is opened, so files of other names are never touched or
    // locked.
    if (of.empty() || !ours(of)) continue;
    // O_NONBLOCK keeps the open from waiting for a writer if the name is a FIFO.
    const int fd = openat(at, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // The lock is taken before the name is looked up again: a run that finished in the meantime
    // has moved its file away, and the lookup then finds nothing or another inode, so nothing is
    // removed.
    struct stat held {};
    struct stat named {};
    // Only a plain file no one holds, and still the one at that name.
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(at, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino &&
        unlinkat(at, entry->d_name, 0) == 0) {
      ++removed;
    }
    // Closing also releases the lock, whether or not the file was removed.
    close(fd);
  }
  closedir(dir);
  return removed;
}

Problem WriteToFile(const FileHandle& file, std::string_view bytes) {
  const int fd = Descriptor(file.handle);
  // write may take only part of the bytes, so the rest is offered again until none is left; empty
  // input writes nothing and succeeds.
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write that takes 0 bytes becomes EIO, since trying again could go on forever.
    if (n <= 0) return n < 0 ? Errno() : Problem{EIO};
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

void StartWriteBack(const FileHandle& file, std::uint64_t from, std::uint64_t end) {
#if defined(__linux__)
  // The result is ignored because this only gives the disk a head start: a write error is looked
  // for by the fsync in SyncAndClose. A length of 0 means up to the end of the file to this call.
  sync_file_range(Descriptor(file.handle), static_cast<off_t>(from), static_cast<off_t>(end - from),
                  SYNC_FILE_RANGE_WRITE);
#else
  static_cast<void>(file);
  static_cast<void>(from);
  static_cast<void>(end);
#endif
}

Problem SyncAndClose(FileHandle& file, bool sync) {
  const int fd = Descriptor(file.handle);
  // Given up before the close, so that a later CloseFile cannot close a number that may by then
  // belong to another file.
  file.handle = -1;
  Problem problem;
  if (sync && fsync(fd) != 0) problem = Errno();
  // The file is closed even when the flush failed, and the flush's error, being the first, is the
  // one kept.
  if (close(fd) != 0 && !problem.Any()) problem = Errno();
  return problem;
}

Problem MoveIntoPlace(const NativePath& from, const NativePath& to) {
  // rename swaps the entry in one step but only within one file system, so `from` has to lie on
  // the same one as `to`.
  if (std::rename(from.c_str(), to.c_str()) != 0) return Errno();
  // The new name itself on disk: the folder's entry is flushed too.
  const int folder = open(FolderOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened or flushed is not reported: the file is already in its place by
  // then.
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return {};
}

Problem OpenForReading(const NativePath& path, FileHandle& file, std::uint64_t& size) {
  // O_NONBLOCK lets the open of a FIFO return at once, so that the check below can refuse it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    Problem problem = Errno();
    // Only ENOENT counts as missing; a file that exists but may not be read is an ordinary
    // problem.
    problem.missing = problem.systemError == ENOENT;
    return problem;
  }
  struct stat info {};
  // Type and size come from the open descriptor, so they belong to the very file that will be
  // read.
  const bool examined = fstat(fd, &info) == 0;
  if (!examined || !S_ISREG(info.st_mode)) {
    const Problem problem = examined ? ProblemSaying("it is not a plain file") : Errno();
    close(fd);
    return problem;
  }
  file.handle = fd;
  size = static_cast<std::uint64_t>(info.st_size);
  return {};
}

Problem ReadFileAt(const FileHandle& file, std::uint64_t offset, std::size_t length, char* out) {
  while (length > 0) {
    const ssize_t n = pread(Descriptor(file.handle), out, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // 0 means the file ended before `length` bytes were read, which is a failure here. After a
    // partial read of 60 of 100 bytes at offset 50, the next round asks for 40 at 110.
    if (n <= 0) return n < 0 ? Errno() : Problem{EIO};
    out += n;
    offset += static_cast<std::uint64_t>(n);
    length -= static_cast<std::size_t>(n);
  }
  return {};
}

void CloseFile(FileHandle& file) {
  if (file.handle >= 0) close(Descriptor(file.handle));
  file.handle = -1;
}

bool SameFile(const FileHandle& a, const FileHandle& b) {
  struct stat one {};
  struct stat other {};
  // A handle of -1 makes fstat fail, so files that are not open are never the same.
  return fstat(Descriptor(a.handle), &one) == 0 && fstat(Descriptor(b.handle), &other) == 0 &&
         one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

tolvanex::InputFacts ExamineFile(const NativePath& path) {
  return tolvanex::ExamineInput(path.c_str());
}

FileExaminer::~FileExaminer() {
  if (handle_ >= 0) close(Descriptor(handle_));
}

tolvanex::InputFacts FileExaminer::Examine(const NativePath& path) {
  const std::size_t slash = path.rfind('/');
  // Without a slash there is no folder to hold, and with one at the end no name to look up.
  if (slash == NativePath::npos || slash + 1 == path.size()) return ExamineFile(path);
  // The slash stays in the folder: "/a/b" splits into "/a/" and "b", and "/b" into "/" and "b", so
  // the root needs no case of its own.
  const std::string_view folder(path.data(), slash + 1);
  if (handle_ < 0 || folder != folder_) {
    if (handle_ >= 0) close(Descriptor(handle_));
    // Set even if the open fails; handle_ is then -1, which makes the next call try again rather
    // than trust the path.
    folder_.assign(folder);
    handle_ = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened (searched, not read): the whole path.
    if (handle_ < 0) return ExamineFile(path);
  }
  // As stat() of the path: links followed, a plain file only.
  struct stat info {};
  // The name is the end of `path` itself, already null-terminated, so no copy is made.
  if (fstatat(Descriptor(handle_), path.c_str() + slash + 1, &info, 0) != 0 ||
      !S_ISREG(info.st_mode)) {
    return {};
  }
  return {true, static_cast<std::uint64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec),
          static_cast<std::uint32_t>(info.st_mtim.tv_nsec)};
}

tolvanex::InputFacts ExamineFileIn(const Folder& folder, const NativePath& name) {
  struct stat info {};
  // With AT_SYMLINK_NOFOLLOW a link is examined as a link, and so fails the plain-file test.
  if (fstatat(Descriptor(folder.handle), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(info.st_mode)) {
    return {};
  }
  return {true, static_cast<std::uint64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec),
          static_cast<std::uint32_t>(info.st_mtim.tv_nsec)};
}

tolvanex::InputFacts ExamineFileWithTailIn(const Folder& folder, const NativePath& name,
                                           std::size_t tailBytes, std::string& tail) {
  tail.clear();
  // The file is not yet known to be plain: O_NONBLOCK avoids waiting on a FIFO, and O_NOCTTY keeps
  // a terminal from becoming the process's own.
  const int fd = openat(Descriptor(folder.handle), name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat info {};
  tolvanex::InputFacts facts{};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // With a tail of 30 bytes, a file of 100 is read from offset 70, and one of 10 whole from
    // offset 0.
    const std::size_t n = size < tailBytes ? static_cast<std::size_t>(size) : tailBytes;
    tail.resize(n);
    // Facts and tail are given together or not at all: a short read, as when the file shrinks
    // after the fstat, leaves both empty.
    if (pread(fd, tail.data(), n, static_cast<off_t>(size - n)) == static_cast<ssize_t>(n)) {
      facts = {true, size, static_cast<std::int64_t>(info.st_mtim.tv_sec),
               static_cast<std::uint32_t>(info.st_mtim.tv_nsec)};
    } else {
      tail.clear();
    }
  }
  close(fd);
  return facts;
}

void CopyPermissions(const NativePath& model, const FileHandle& file) {
  struct stat info {};
  // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type;
  // when `model` cannot be examined, `file` keeps the mode it was created with.
  if (stat(model.c_str(), &info) == 0) fchmod(Descriptor(file.handle), info.st_mode & 07777);
}

bool RemoveFile(const NativePath& path) { return unlink(path.c_str()) == 0; }

void WatchInterrupts() {
  // Installed once only: another sigaction would arm the handler again after the first Ctrl-C had
  // reset it, and the second would no longer end the process.
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: the second Ctrl-C meets the default action. SA_RESTART:
    // no write of the console lines is cut short by the first.
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_RESTART);
    return sigaction(SIGINT, &action, nullptr) == 0;
  }();
  static_cast<void>(installed);
}

// Relaxed order is enough, as the flag announces no other data.
bool Interrupted() { return interrupted.load(std::memory_order_relaxed); }

}  // namespace tolvanex_cli
