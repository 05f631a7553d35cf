#include "harness/resident_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Keeps the compiler from dropping an allocation nothing reads.
void Escape(void* p) { asm volatile("" : : "g"(p) : "memory"); }

// Touched pages count, pages only reserved do not, and memory freed before
// the end still counts at its peak.
TEST(ResidentPeak, CountsTouchedPagesAtTheirPeak) {
    ASSERT_GT(ResidentBytes(), 0);
    ASSERT_GE(PeakResidentBytes(), ResidentBytes());
    constexpr size_t kBytes = 64 << 20;

    CResidentPeak touched;
    if (!touched.Start()) GTEST_SKIP() << "this kernel does not reset the peak resident set";
    char* p = static_cast<char*>(std::malloc(kBytes));
    ASSERT_NE(p, nullptr);
    std::memset(p, 1, kBytes);
    Escape(p);
    std::free(p);
    const long long added = touched.AddedBytes();
    EXPECT_GE(added, static_cast<long long>(kBytes) * 15 / 16);
    EXPECT_LT(added, static_cast<long long>(kBytes) * 3);

    CResidentPeak reserved;
    ASSERT_TRUE(reserved.Start());
    char* q = static_cast<char*>(std::malloc(kBytes));
    ASSERT_NE(q, nullptr);
    q[0] = 1;
    Escape(q);
    std::free(q);
    EXPECT_LT(reserved.AddedBytes(), static_cast<long long>(kBytes) / 2);

    CResidentPeak never;
    EXPECT_EQ(never.AddedBytes(), -1);
}

}  // namespace
