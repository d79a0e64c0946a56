#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/core/HugePages.h"

namespace {

std::size_t pageSize() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

// Which pages of a mapping are resident.
std::vector<bool> resident(void* mapping, std::size_t pages) {
    std::vector<unsigned char> bits(pages);
    EXPECT_EQ(::mincore(mapping, pages * pageSize(), bits.data()), 0);
    std::vector<bool> out;
    for (auto b : bits) out.push_back((b & 1) != 0);
    return out;
}

}  // namespace

// A span that starts and ends inside pages maps exactly the pages it touches, and what they hold
// stays as it was.
TEST(PopulatePages, MapsThePagesOfASpanAndKeepsTheirContents) {
    const std::size_t page = pageSize();
    void* mapping = ::mmap(nullptr, 8 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    auto* bytes = static_cast<unsigned char*>(mapping);
    bytes[5 * page + 7] = 42;  // page 5 already holds something

    platform::populatePages(bytes + 2 * page + 100, 3 * page);  // from inside page 2 to inside page 5

    EXPECT_EQ(resident(mapping, 8), (std::vector<bool>{false, false, true, true, true, true, false, false}));
    EXPECT_EQ(bytes[5 * page + 7], 42);
    for (std::size_t i = 2 * page; i < 5 * page; ++i) ASSERT_EQ(bytes[i], 0) << i;
    ::munmap(mapping, 8 * page);
}

// Nothing fails where the kernel cannot map: an empty span, or one reaching a page that cannot be written.
TEST(PopulatePages, AnEmptySpanOrOneReachingAReadOnlyPageChangesNothing) {
    const std::size_t page = pageSize();
    void* mapping = ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    auto* bytes = static_cast<unsigned char*>(mapping);
    ASSERT_EQ(::mprotect(bytes + page, page, PROT_READ), 0);

    platform::populatePages(bytes, 0);
    platform::populatePages(bytes + 10, 2 * page - 20);

    EXPECT_EQ(bytes[page + 1], 0);
    std::memset(bytes, 1, page);  // the writable page still is
    EXPECT_EQ(bytes[page - 1], 1);
    ::munmap(mapping, 2 * page);
}
