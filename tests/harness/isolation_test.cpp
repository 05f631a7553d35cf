#include "harness/isolation.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

struct Heard {
    std::vector<std::pair<char, std::string>> messages;
    ChildOutcome outcome;
};

Heard RunChild(const IsolationLimits& limits, const std::function<int(ChildChannel&)>& work) {
    Heard h;
    h.outcome = RunInChild(
        limits, work, [&h](char tag, const std::string& bytes) { h.messages.emplace_back(tag, bytes); }, nullptr);
    return h;
}

// Messages arrive whole and in order, large ones across many pipe reads.
TEST(IsolationTest, FinishedChildDeliversEveryMessage) {
    const std::string big(1 << 20, 'x');
    const Heard h = RunChild({}, [&big](ChildChannel& c) {
        c.Send('a', "");
        c.Send('b', big);
        c.Send('c', std::string("\0\1\2", 3));
        return 0;
    });
    EXPECT_EQ(h.outcome.end, ChildEnd::Finished);
    EXPECT_EQ(h.outcome.state, "");
    ASSERT_EQ(h.messages.size(), 3u);
    EXPECT_EQ(h.messages[0], std::make_pair('a', std::string()));
    EXPECT_EQ(h.messages[1], std::make_pair('b', big));
    EXPECT_EQ(h.messages[2], std::make_pair('c', std::string("\0\1\2", 3)));
}

// Each way a child can end, as its row would show it. What it sent before it
// ended still arrives.
TEST(IsolationTest, EndsBecomeRowStates) {
    Heard h = RunChild({}, [](ChildChannel& c) {
        c.Send('p', "half");
        std::signal(SIGSEGV, SIG_DFL);  // a sanitizer's handler would turn it into an exit
        std::raise(SIGSEGV);
        return 0;
    });
    EXPECT_EQ(h.outcome.end, ChildEnd::Crashed);
    EXPECT_EQ(h.outcome.state, "crashed: SIGSEGV");
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].second, "half");

    h = RunChild({}, [](ChildChannel&) { return 3; });
    EXPECT_EQ(h.outcome.end, ChildEnd::Crashed);
    EXPECT_EQ(h.outcome.state, "crashed: exit status 3");

    // A throw ends the child there: it never unwinds into the caller's code
    // (which, run by the child, would carry on as a second parent).
    bool unwound = false;
    try {
        h = RunChild({}, [](ChildChannel&) -> int { throw std::runtime_error("no"); });
    } catch (...) {
        unwound = true;
        _exit(1);  // only the child could get here; its exit status tells
    }
    EXPECT_FALSE(unwound);
    EXPECT_EQ(h.outcome.end, ChildEnd::Crashed);
    EXPECT_EQ(h.outcome.state, "crashed: uncaught exception");

    IsolationLimits timed;
    timed.timeLimitSec = 1;
    h = RunChild(timed, [](ChildChannel&) {
        for (;;) pause();
        return 0;
    });
    EXPECT_EQ(h.outcome.end, ChildEnd::TimedOut);
    EXPECT_EQ(h.outcome.state, "timed out after 1 s");
}

// An allocation past the address-space limit ends the child as out of memory
// (the sanitizer's shadow memory alone exceeds any such limit).
TEST(IsolationTest, AllocationPastTheLimitIsOutOfMemory) {
    if (kAddressSanitizer) GTEST_SKIP() << "an address-space limit cannot hold under AddressSanitizer";
    IsolationLimits limits;
    limits.memLimitMB = 256;
    const Heard h = RunChild(limits, [](ChildChannel&) {
        std::vector<char*> held;
        for (;;) {
            char* p = new char[64 << 20];
            std::memset(p, 1, 64 << 20);
            held.push_back(p);
        }
        return 0;
    });
    EXPECT_EQ(h.outcome.end, ChildEnd::OutOfMemory);
    EXPECT_EQ(h.outcome.state, "out of memory above 256 MB");
}

// The limit counts from what the child held at its start (a copy of the
// parent, which in the desktop application is large and grows): a parent
// holding more than the limit still lets its child take the limit's worth.
TEST(IsolationTest, MemoryLimitCountsFromTheChildsStart) {
    if (kAddressSanitizer) GTEST_SKIP() << "an address-space limit cannot hold under AddressSanitizer";
    constexpr size_t kHeld = size_t(1) << 30;
    void* held = mmap(nullptr, kHeld, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(held, MAP_FAILED);
    IsolationLimits limits;
    limits.memLimitMB = 256;
    auto take = [](size_t mb) {
        return [mb](ChildChannel& c) {
            char* p = new char[mb << 20];
            std::memset(p, 1, mb << 20);
            c.Send('b', std::string(p + (mb << 20) - 1, 1));  // used, so not optimised away
            delete[] p;
            return 0;
        };
    };
    const Heard within = RunChild(limits, take(128));
    const Heard beyond = RunChild(limits, take(384));
    munmap(held, kHeld);
    EXPECT_EQ(within.outcome.end, ChildEnd::Finished) << within.outcome.state;
    EXPECT_EQ(beyond.outcome.end, ChildEnd::OutOfMemory) << beyond.outcome.state;
    EXPECT_EQ(beyond.outcome.state, "out of memory above 256 MB");
}

// The row a child measured comes back with every field.
TEST(IsolationTest, RunRoundTripsEveryField) {
    AlgorithmRun r;
    r.id = 7;
    r.name = "AC";
    r.patternNum = 200;
    r.initTime = 6.678;
    r.speed = 5.433;
    r.memoryBytes = 5LL << 30;
    r.memoryMB = 1024.0;
    r.measuredMB = 2051.5;
    r.matchCount = 40;
    r.bytesScanned = 1048576;
    r.scanTimesMs = {184.1, 183.9};
    r.resultFile = "r/test_result/key/gn_AC_256_4.txt";
    r.scanNs = {184100000, 183900000};
    r.medianMBs = 5.4;
    r.minMBs = 5.3;
    r.maxMBs = 5.5;
    r.rsdPct = 0.1;
    r.rank = 2;
    r.relativeSpeed = 0.5;
    r.state = "";
    r.childFailed = false;
    r.refused = false;
    r.checked = true;
    r.checkedPasses = 2;
    r.failedChecks = {{1, {3, 1, 2}}};
    r.worst = {3, 1, 2};
    const std::string bytes = EncodeRun(r);
    AlgorithmRun back;
    ASSERT_TRUE(DecodeRun(bytes, back));
    EXPECT_EQ(EncodeRun(back), bytes);
    EXPECT_EQ(back.name, "AC");
    EXPECT_EQ(back.scanNs, r.scanNs);
    EXPECT_EQ(back.resultFile, r.resultFile);
    EXPECT_EQ(back.memoryBytes, 5LL << 30);
    EXPECT_EQ(back.PassTally(1).extra, 1);
    // Cut or padded bytes are refused, never read past.
    for (size_t n = 0; n < bytes.size(); n += 7) EXPECT_FALSE(DecodeRun(bytes.substr(0, n), back)) << n;
    EXPECT_FALSE(DecodeRun(bytes + "x", back));
}

}  // namespace
