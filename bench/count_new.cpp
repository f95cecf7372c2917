/*
 * Replaces the global operator new and delete with malloc and free, and adds one to an atomic
 * counter per request, failed ones included. Array forms forward to the single forms, so a request
 * counts once.
 */
#include "count_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> gNewCalls{0};
}

long NewCalls() { return gNewCalls.load(); }

void* operator new(std::size_t size) {
  ++gNewCalls;
  // malloc(0) may return null, which would pass for a failure, so an empty request asks for one
  // byte.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++gNewCalls;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
