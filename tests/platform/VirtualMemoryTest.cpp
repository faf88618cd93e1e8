/*
 * Drives a reserved address range through its whole life: reserve, commit, write, decommit a
 * middle part, commit one page again and release. A second test covers requests that must be
 * refused.
 */
#include "platform/VirtualMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(VirtualMemoryTest, DecommittedPagesReadZeroAndTheRestIsKept) {
    constexpr size_t kPages = 16;
    auto* base = static_cast<uint8_t*>(platform::ReserveAddressSpace(kPages * platform::kPageSize));
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(platform::CommitPages(base, kPages * platform::kPageSize));
    std::memset(base, 0xAB, kPages * platform::kPageSize);

    // Pages 4 to 8 are given back, with kept pages on both sides, so a range that is off by one
    // page fails in the loop.
    constexpr size_t kFirst = 4, kCount = 5;
    platform::DecommitPages(base + kFirst * platform::kPageSize, kCount * platform::kPageSize);
    for (size_t page = 0; page < kPages; ++page) {
        const bool decommitted = page >= kFirst && page < kFirst + kCount;
        // Decommitted pages are read here without a new commit, so they must stay readable and not
        // fault.
        const uint8_t* p = base + page * platform::kPageSize;
        for (size_t i = 0; i < platform::kPageSize; ++i)
            ASSERT_EQ(p[i], decommitted ? 0 : 0xAB) << "page " << page << " byte " << i;
    }
    ASSERT_TRUE(platform::CommitPages(base + kFirst * platform::kPageSize, platform::kPageSize));
    base[kFirst * platform::kPageSize] = 1; // usable again
    platform::ReleaseAddressSpace(base, kPages * platform::kPageSize);
}

TEST(VirtualMemoryTest, RefusesWhatCannotBeMapped) {
    EXPECT_EQ(platform::ReserveAddressSpace(0), nullptr);
    EXPECT_FALSE(platform::CommitPages(nullptr, platform::kPageSize));
    // One byte past the page size is neither page-aligned nor part of a range reserved here.
    EXPECT_FALSE(platform::CommitPages(reinterpret_cast<void*>(uintptr_t(platform::kPageSize) + 1), 1));
}

} // namespace
