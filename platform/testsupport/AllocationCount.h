#pragma once
// Counts the blocks allocated on one thread while a count is on: through the sanitizers'
// allocation hook where they bring an allocator of their own, else through a replaced operator
// new (which this header defines: include it in one source file of a test binary only).

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESTSUPPORT_ALLOCATIONS_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESTSUPPORT_ALLOCATIONS_SANITIZED 1
#endif

namespace testsupport {
inline thread_local bool countingAllocations = false;
inline thread_local std::size_t allocatedBlocks = 0;
}  // namespace testsupport

#ifdef TESTSUPPORT_ALLOCATIONS_SANITIZED
#include <sanitizer/allocator_interface.h>

namespace testsupport {
namespace {
void countBlock(const volatile void*, std::size_t) {
    if (countingAllocations) ++allocatedBlocks;
}
void noteFree(const volatile void*) {}
}  // namespace
// Non-zero when the sanitizer took the hook: without it nothing is counted.
inline const int allocationHookInstalled = __sanitizer_install_malloc_and_free_hooks(countBlock, noteFree);
}  // namespace testsupport
#else
namespace testsupport {
inline const int allocationHookInstalled = 1;
}  // namespace testsupport

// The replaced pair is malloc and free throughout, which the compiler cannot see.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (testsupport::countingAllocations) ++testsupport::allocatedBlocks;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif
