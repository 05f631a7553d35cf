#include "harness/resident_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

TEST(ResidentMemory, ReadsTheStatusFields) {
    const struct {
        const char* text;
        long long rss, hwm, vm;
    } cases[] = {
        {"Name:\tx\nVmSize:\t  552384 kB\nVmHWM:\t   13524 kB\nVmRSS:\t   13000 kB\n", 13000LL * 1024,
         13524LL * 1024, 552384LL * 1024},
        {"VmRSS:\t1 kB\n", 1024, -1, -1},               // no peak line
        {"VmRSS:\tmany kB\nVmHWM:\t2 kB", -1, 2048, -1},  // a figure that is not a number; no final line feed
        {"XVmRSS:\t5 kB\n", -1, -1, -1},                // only whole keys count
        {"", -1, -1, -1},
    };
    for (const auto& c : cases) {
        const ResidentFigures f = ParseResidentStatus(c.text);
        EXPECT_EQ(f.rssBytes, c.rss) << c.text;
        EXPECT_EQ(f.hwmBytes, c.hwm) << c.text;
        EXPECT_EQ(f.vmBytes, c.vm) << c.text;
    }
}

TEST(ResidentMemory, SeesWhatAnAllocationTouchedEvenAfterItIsFreed) {
    const ResidentFigures now = ReadResidentFigures();
    ASSERT_GT(now.rssBytes, 0);  // Linux
    ASSERT_GE(now.hwmBytes, now.rssBytes);
    constexpr size_t kBytes = 64u << 20;
    ResidentPeak peak;
    {
        std::unique_ptr<char[]> block(new char[kBytes]);
        std::memset(block.get(), 1, kBytes);  // resident only once written
    }
    const long long added = peak.AddedBytes();
    if (!peak.PeakReset() && added < 0) GTEST_SKIP() << "the peak cannot be reset here";
    EXPECT_GE(added, static_cast<long long>(kBytes) - (1 << 20));
    EXPECT_LT(added, static_cast<long long>(kBytes) + (16 << 20));
    // A new measure starts from the present, not from that peak.
    ResidentPeak next;
    if (next.PeakReset()) {
        EXPECT_GE(next.AddedBytes(), 0);
        EXPECT_LT(next.AddedBytes(), 8 << 20);
    }
}

}  // namespace
