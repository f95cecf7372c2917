// The floor of a cold library: only the reads the tool makes of each file,
// with the same advice to the system, on as many threads as asked; with
// "whole", each file read from start to end in the reads of a full scan
// (1 MiB, with the advice of a sequential read); with "stat", a stat alone.
// Usage: tolvanex_cold_floor JOBS FOLDER [stat|whole]   (the .mp3 files under FOLDER)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr off_t kHead = 48 * 1024;  // the tool's first read window
constexpr off_t kTail = 128;        // the ID3v1 tag

// Open, fstat, advice, the read at the start, the read at the end, close.
bool ReadLikeTheTool(const std::string& path, unsigned char* buffer) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = fstat(fd, &info) == 0;
  const off_t size = info.st_size;
  const off_t head = size < kHead ? size : kHead;
  posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  if (size > head) posix_fadvise(fd, size - kTail, kTail, POSIX_FADV_WILLNEED);
  ok = ok && pread(fd, buffer, static_cast<std::size_t>(head), 0) == head;
  if (size > head) ok = ok && pread(fd, buffer, kTail, size - kTail) == kTail;
  close(fd);
  return ok;
}

constexpr std::size_t kWholeRead = std::size_t{1} << 20;  // a full scan's read

// Open, fstat, advice, every byte in order, close.
bool ReadWhole(const std::string& path, unsigned char* buffer) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = fstat(fd, &info) == 0;
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  for (off_t at = 0; ok && at < info.st_size;) {
    const ssize_t n = pread(fd, buffer, kWholeRead, at);
    ok = n > 0;
    at += n;
  }
  close(fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const bool statOnly = argc == 4 && std::string(argv[3]) == "stat";
  const bool whole = argc == 4 && std::string(argv[3]) == "whole";
  if (argc != 3 && !statOnly && !whole) {
    std::fputs("usage: tolvanex_cold_floor JOBS FOLDER [stat|whole]\n", stderr);
    return 2;
  }
  const unsigned jobs = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[2])) {
    if (entry.path().extension() == ".mp3") files.push_back(entry.path().string());
  }
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> failed{0};
  const auto work = [&] {
    std::vector<unsigned char> buffer(whole ? kWholeRead : static_cast<std::size_t>(kHead));
    for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
      struct stat info {};
      const bool ok = statOnly ? stat(files[i].c_str(), &info) == 0
                      : whole  ? ReadWhole(files[i], buffer.data())
                               : ReadLikeTheTool(files[i], buffer.data());
      if (!ok) failed.fetch_add(1);
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 1; t < jobs; ++t) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();
  if (failed.load() != 0) std::fprintf(stderr, "%zu files could not be read\n", failed.load());
  return failed.load() == 0 ? 0 : 1;
}
