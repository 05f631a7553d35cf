#include "util/huge_pages.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Both sides of the 2 MB line: zeroed storage that keeps its contents
// through growth and copies, and large blocks on a 2 MB boundary.
TEST(HugePages, VectorsBelowAndAboveTheLineBehaveAsVectors) {
    for (size_t n : {size_t{1}, size_t{1000}, huge_pages::kHugePage / 4 - 1, huge_pages::kHugePage / 4,
                     huge_pages::kHugePage / 4 * 3 + 5}) {
        huge_pages::Vector<uint32_t> v(n);
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(v[i], 0u) << n;
        if (huge_pages::kMapsLargeBlocks && n * sizeof(uint32_t) >= huge_pages::kHugePage) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(v.data()) % huge_pages::kHugePage, 0u) << n;
        }
        for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint32_t>(i * 7);
        v.resize(n * 2 + 1, 3);
        huge_pages::Vector<uint32_t> copy = v;
        decltype(v)().swap(v);
        EXPECT_EQ(copy[n - 1], static_cast<uint32_t>((n - 1) * 7));
        EXPECT_EQ(copy[n * 2], 3u);
    }
}

TEST(HugePages, AbsurdSizesThrowBadAlloc) {
    huge_pages::Allocator<uint64_t> a;
    EXPECT_THROW(a.allocate(static_cast<size_t>(-1) / 4), std::bad_alloc);
    EXPECT_THROW(huge_pages::Allocate(static_cast<size_t>(-1) - 10), std::bad_alloc);
}

}  // namespace
