#include "harness/isolation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "tests/support/files.h"
#include "util/atomic_file.h"

namespace {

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

// Resident memory added past the limit while the child watches its memory
// (an Init) ends it as out of memory, caught by the parent's readings long
// before the machine runs short; the same memory outside a watch (the
// harness's own: data, matches) does not count, and a parent holding more
// than the limit does not count against its child either.
TEST(IsolationTest, MemoryLimitCountsWhatAWatchedStepAdds) {
    constexpr size_t kHeld = size_t(300) << 20;
    std::vector<char> parentHeld(kHeld, 1);  // resident in the parent, copied into the child
    IsolationLimits limits;
    limits.memLimitMB = 256;
    auto take = [](size_t mb, bool watched) {
        return [mb, watched](ChildChannel& c) {
            if (watched) c.BeginMemoryWatch();
            char* p = new char[mb << 20];
            std::memset(p, 1, mb << 20);
            c.Send('b', std::string(p + (mb << 20) - 1, 1));  // used, so not optimised away
            if (watched) c.EndMemoryWatch(-1);
            delete[] p;
            return 0;
        };
    };
    const Heard within = RunChild(limits, take(128, true));
    const Heard unwatched = RunChild(limits, take(384, false));
    EXPECT_EQ(within.outcome.end, ChildEnd::Finished) << within.outcome.state;
    EXPECT_EQ(unwatched.outcome.end, ChildEnd::Finished) << unwatched.outcome.state;
    // Growing without end: the readings stop it at the limit.
    const Heard beyond = RunChild(limits, [](ChildChannel& c) {
        c.BeginMemoryWatch();
        std::vector<char*> held;
        for (;;) {
            char* p = new char[16 << 20];
            std::memset(p, 1, 16 << 20);
            held.push_back(p);
        }
        return 0;
    });
    EXPECT_EQ(beyond.outcome.end, ChildEnd::OutOfMemory) << beyond.outcome.state;
    EXPECT_EQ(beyond.outcome.state, "out of memory above 256 MB");
    // A peak between two readings is caught by the exact figure at the end.
    const Heard peak = RunChild(limits, [](ChildChannel& c) {
        c.BeginMemoryWatch();
        c.EndMemoryWatch(300LL << 20);
        return 0;
    });
    EXPECT_EQ(peak.outcome.end, ChildEnd::OutOfMemory);
    EXPECT_EQ(parentHeld[kHeld - 1], 1);
}

// A child that a stop ends goes at once, whatever it is doing, and the
// temporary file it was writing goes with it.
TEST(IsolationTest, AStopEndsTheChildAtOnce) {
    std::atomic<bool> stop{false};
    IsolationLimits limits;
    limits.stopEndsChild = true;
    limits.timeLimitSec = 30;  // had the stop been missed
    TempRoot dir;
    const std::string target = dir / "out.txt";
    std::thread cancel([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    const ChildOutcome outcome = RunInChild(
        limits,
        [&](ChildChannel& c) {
            CAtomicFile f;
            f.Open(target);
            f.Write("half");
            c.Send('o', "");
            volatile unsigned long spin = 0;
            for (;;) spin = spin + 1;  // a long Init or pass that checks nothing
            return 0;
        },
        [](char, const std::string&) {}, &stop);
    cancel.join();
    EXPECT_EQ(outcome.end, ChildEnd::Stopped);
    EXPECT_EQ(outcome.state, "stopped");
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename());
    EXPECT_TRUE(left.empty()) << left.front();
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
    r.medianCiLo = 5.35;
    r.medianCiHi = 5.45;
    r.ratioCiLo = 0.02;
    r.ratioCiHi = 0.03;
    r.outlierPasses = 1;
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
    EXPECT_EQ(back.medianCiHi, 5.45);
    EXPECT_EQ(back.ratioCiLo, 0.02);
    EXPECT_EQ(back.outlierPasses, 1);
    // Cut or padded bytes are refused, never read past.
    for (size_t n = 0; n < bytes.size(); n += 7) EXPECT_FALSE(DecodeRun(bytes.substr(0, n), back)) << n;
    EXPECT_FALSE(DecodeRun(bytes + "x", back));
}

}  // namespace
