/*
 * Implements the platform helpers with POSIX calls: text comes back unchanged, file figures come
 * from truncate and stat, and RunOnThread passes its body through StartBody to a pthread that it
 * joins before it returns.
 */
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"

namespace fixture {

std::string FromTextFile(const std::string& bytes) { return bytes; }

bool ExtendSparse(const std::filesystem::path& path, std::uint64_t size) {
  return truncate(path.c_str(), static_cast<off_t>(size)) == 0;
}

std::uint64_t AllocatedBytes(const std::filesystem::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  // st_blocks counts units of 512 bytes whatever the file system's own block size, so 8 blocks are
  // 4096 bytes.
  return static_cast<std::uint64_t>(info.st_blocks) * 512u;
}

namespace {

struct ThreadBody {
  void (*body)(void*);
  void* context;
};

void* StartBody(void* argument) {
  const ThreadBody& thread = *static_cast<const ThreadBody*>(argument);
  thread.body(thread.context);
  return nullptr;
}

}  // namespace

bool RunOnThread(std::size_t stackBytes, void (*body)(void*), void* context) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  // Lives on the caller's stack and is read by the new thread, so the join below must come before
  // the return.
  ThreadBody thread{body, context};
  pthread_t id;
  const bool started = pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
                       pthread_create(&id, &attributes, StartBody, &thread) == 0;
  pthread_attr_destroy(&attributes);
  return started && pthread_join(id, nullptr) == 0;
}

}  // namespace fixture
