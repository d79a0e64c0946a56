/*
 * Widens or narrows a byte range to page bounds and hands it to madvise, ignoring the result.
 */
#include "platform/core/HugePages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

void adviseHugePages(const void* data, std::size_t bytes, bool populate) {
    constexpr std::uintptr_t huge = std::uintptr_t(1) << 21;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Rounds the start up and the end down, so memory outside the buffer is not advised: 1 MB to 7
    // MB becomes 2 MB to 6 MB, two huge pages. From 1 MB to 3 MB both ends become 2 MB and nothing
    // is left.
    const std::uintptr_t first = (start + huge - 1) & ~(huge - 1);
    const std::uintptr_t last = (start + bytes) & ~(huge - 1);
    if (last <= first) return;
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    if (populate) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

void populatePages(void* data, std::size_t bytes) {
    if (bytes == 0) return;
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Here the range grows outwards, as madvise needs a page-aligned start: with 4096-byte pages,
    // 100 bytes at 5000 become 4096 to 8192.
    const std::uintptr_t first = start & ~(page - 1);
    const std::uintptr_t end = (start + bytes + page - 1) & ~(page - 1);
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

}  // namespace platform
