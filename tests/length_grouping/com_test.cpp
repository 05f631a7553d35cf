// COM: grouping by the configured bounds, codes and threads, the thread plan,
// the worker threads and their forwarding, and Init's failures. A fixed
// trainer stands in for the training where a given configuration is needed.
#include <algorithm>
#include <mutex>

#include "core/bom.h"
#include "registry/registry.h"
#include "matchers/length_grouping/com.h"
#include "matchers/length_grouping/group_trainer.h"
#include "tests/support/length_grouping.h"
#include "tests/support/check_case.h"
#include "util/crt_rand.h"
#include "util/drive_paths.h"

namespace {

using namespace lgtest;
using vtest::PatternSet;
using vtest::Report;
using vtest::Reports;

std::string g_fixedConfig;  // "" writes no file
// MakeFixedTrainer is a plain function with no fixture to read from, so the configuration and the
// result reach the trainer through these globals.
int g_fixedResult = 0;

class CFixedTrainer : public CTrainerBase {
public:
    // An empty configuration leaves a file already at that path untouched. The file is written
    // before the result is returned, so a test can pair a usable configuration with a failing
    // trainer.
    int Train(int, char**, const char*, const char* configFile) override {
        if (!g_fixedConfig.empty()) WriteFileBytes(DrivePath(configFile), g_fixedConfig);
        return g_fixedResult;
    }
};

CTrainerBase* MakeFixedTrainer(GroupMatcherFactory) { return new CFixedTrainer; }

// Records reports without a lock of its own: COM's forwarding lock must
// serialise the calls (ThreadSanitizer checks it).
struct Collector {
    Reports reports;
    int result = 0;
};
int Collect(int index, int position, void* user) {
    auto* c = static_cast<Collector*>(user);
    c->reports.push_back({index, position});
    return c->result;
}

// Worker threads interleave their reports, so the order of arrival means nothing. Sorting keeps
// duplicates, so a report given twice still fails a comparison.
Reports Sorted(Reports r) {
    std::sort(r.begin(), r.end(), vtest::PosAscIdxAsc);
    return r;
}

// Scan takes a mutable buffer, hence the copy. The collector lives in this stack frame and is read
// right after Scan, so Scan may not return while a worker can still forward a report.
Reports ScanCom(CCOM& com, const std::string& text, int callbackResult = 0) {
    std::string copy = text;
    Collector c;
    c.result = callbackResult;
    EXPECT_EQ(com.Scan(reinterpret_cast<unsigned char*>(copy.data()), static_cast<int>(copy.size()), &Collect, &c), 1);
    return Sorted(c.reports);
}

class Com : public RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        // The globals outlive each test; without this reset a test would inherit the configuration
        // of the one before.
        g_fixedConfig.clear();
        g_fixedResult = 0;
    }
    // The next Load trains with a fixed trainer that writes text as the group
    // configuration and returns result.
    void UseConfig(const std::string& text, int result = 0) {
        g_fixedConfig = text;
        g_fixedResult = result;
        // Nothing clears this flag again, so each later Load in the same test uses the fixed
        // trainer too.
        fixed_ = true;
    }
    // The entry goes straight in front of TRAIN_DATA_FILE, so it must be empty or end with its own
    // "\r\n".
    void SetCpus(const char* entry) {
        vtest::WriteComConfig(std::string("[COM_CONFIG]\r\n") + entry + "TRAIN_DATA_FILE=" + vtest::ComTrainingFile() +
                              "\r\n");
    }
    // Loads set into com the way the harness does.
    int Load(CCOM& com, const PatternSet& set) {
        if (fixed_) CCOMTestPeer::SetTrainer(com, &MakeFixedTrainer);
        // The fixture holds the pattern texts, so they outlive a com local to the test body; the
        // next Load replaces them.
        texts_ = std::make_unique<Texts>(set);
        return com.InitPatterns(texts_->count(), texts_->data());
    }
    std::unique_ptr<Texts> texts_;
    bool fixed_ = false;
};

// Pattern i repeats one letter, so {2, 6} gives "aa" and "bbbbbb". Up to 26 patterns use different
// letters and cannot occur inside each other.
PatternSet OfLengths(const std::vector<int>& lengths) {
    PatternSet set;
    for (size_t i = 0; i < lengths.size(); ++i)
        set.push_back(std::string(static_cast<size_t>(lengths[i]), static_cast<char>('a' + i % 26)));
    return set;
}

TEST_F(Com, PatternsGoToTheFirstBoundThatHoldsThem) {
    // Each row starts with its number of entries; the first row holds the bounds, the second the
    // codes. Bounds are inclusive: 8 goes to group 0 and 20 to group 1. Lengths 21 and 30 exceed
    // the last bound and still land in the last group.
    UseConfig("2\t8\t20\r\n2\t0\t0\r\n2\t1\t1");
    CCOM com(&CreateGroupMatcher);
    ASSERT_GE(Load(com, OfLengths({1, 8, 9, 20, 21, 5, 30})), 0);
    ASSERT_EQ(CCOMTestPeer::IndexMaps(com).size(), 2u);
    EXPECT_EQ(CCOMTestPeer::IndexMaps(com)[0], (std::vector<int>{0, 1, 5}));
    EXPECT_EQ(CCOMTestPeer::IndexMaps(com)[1], (std::vector<int>{2, 3, 4, 6}));
}

TEST_F(Com, MissingAndUnknownCodesMeanBOM) {
    // Three groups, but the code row announces a single code, the unknown 7. Groups 1 and 2 have
    // no code at all.
    UseConfig("3\t4\t8\t12\r\n1\t7\r\n0");
    CCOM com(&CreateGroupMatcher);
    ASSERT_GE(Load(com, OfLengths({4, 8, 12})), 0);
    ASSERT_EQ(CCOMTestPeer::Matchers(com).size(), 3u);
    for (CPatternMatcher* m : CCOMTestPeer::Matchers(com)) EXPECT_NE(dynamic_cast<CBOM*>(m), nullptr);
}

TEST_F(Com, InitReturnsTheSubMatchersMemory) {
    UseConfig("2\t4\t9\r\n2\t0\t0\r\n2\t0\t0");
    const PatternSet set = {"abcd", "bcde", "abcdefgh", "xyzxyzxyz"};
    CCOM com(&CreateGroupMatcher);
    const int mem = Load(com, set);
    // The expected value comes from a separate CBOM for each group's patterns, so COM may add
    // nothing for its own tables.
    int want = 0;
    for (const PatternSet& part : {PatternSet{"abcd", "bcde"}, PatternSet{"abcdefgh", "xyzxyzxyz"}}) {
        Texts t(part);
        CBOM bom;
        want += bom.InitPatterns(t.count(), t.data());
    }
    EXPECT_EQ(mem, want);
}

TEST_F(Com, ThreadCount) {
    struct Case {
        const char* entry;
        int groups;
        int threads;
    };
    // The expected count is the smallest of the CPU entry, the groups and 10, but at least 1: 30
    // CPUs with 12 groups give 10.
    const Case cases[] = {
        {"", 3, 1},                     // missing: one thread
        {"LOGICAL_CPU_NUM=0\r\n", 3, 1},
        {"LOGICAL_CPU_NUM=-5\r\n", 3, 1},
        {"LOGICAL_CPU_NUM=8\r\n", 3, 3},  // never more than the groups
        {"LOGICAL_CPU_NUM=2\r\n", 3, 2},
        {"LOGICAL_CPU_NUM=30\r\n", 12, 10},  // Scan holds at most 10
        {"LOGICAL_CPU_NUM=30\r\n", 10, 10},
    };
    for (const Case& c : cases) {
        std::string cfg[3];
        std::vector<int> lengths;
        for (int g = 0; g < c.groups; ++g) {
            // For three groups the rows become 1 2 3, 0 0 0 and 10 11 12. Group g gets the one
            // pattern of length g + 1, so no group is empty.
            cfg[0].append("\t").append(std::to_string(g + 1));
            cfg[1].append("\t0");
            cfg[2].append("\t").append(std::to_string(10 + g));
            lengths.push_back(g + 1);
        }
        const std::string n = std::to_string(c.groups);
        UseConfig(n + cfg[0] + "\r\n" + n + cfg[1] + "\r\n" + n + cfg[2]);
        SetCpus(c.entry);
        CCOM com(&CreateGroupMatcher);
        ASSERT_GE(Load(com, OfLengths(lengths)), 0);
        EXPECT_EQ(CCOMTestPeer::ThreadCount(com), c.threads) << c.entry << c.groups;
        ASSERT_EQ(CCOMTestPeer::ThreadGroups(com).size(), static_cast<size_t>(c.threads));
        // Every group belongs to exactly one thread.
        std::vector<int> all;
        for (const auto& list : CCOMTestPeer::ThreadGroups(com)) all.insert(all.end(), list.begin(), list.end());
        std::sort(all.begin(), all.end());
        // The sorted union must equal 0 to groups - 1, which fails both for a group left out and
        // for one given to two threads.
        std::vector<int> want(static_cast<size_t>(c.groups));
        for (int g = 0; g < c.groups; ++g) want[static_cast<size_t>(g)] = g;
        EXPECT_EQ(all, want);
        // All threads give the same reports as brute force.
        const PatternSet set = OfLengths(lengths);
        std::string text;
        for (const std::string& p : set) text += p + "-";
        EXPECT_EQ(ScanCom(com, text), Sorted(vtest::Reference(set, text)));
    }
}

TEST_F(Com, OneThreadScansEveryGroupInOrder) {
    // The last row, 9 1 5, is deliberately unsorted, so a plan ordered by these numbers would not
    // give 0, 1, 2.
    UseConfig("3\t2\t4\t6\r\n3\t0\t0\t0\r\n3\t9\t1\t5");
    SetCpus("LOGICAL_CPU_NUM=1\r\n");
    CCOM com(&CreateGroupMatcher);
    ASSERT_GE(Load(com, OfLengths({2, 4, 6})), 0);
    ASSERT_EQ(CCOMTestPeer::ThreadGroups(com).size(), 1u);
    EXPECT_EQ(CCOMTestPeer::ThreadGroups(com)[0], (std::vector<int>{0, 1, 2}));
}

TEST_F(Com, EmptyGroupHasNoMatcherButIsLogged) {
    // Lengths 2 and 6 fall under the first and third bound, which leaves the group with bound 4
    // empty. Its slot must remain, or the later groups would shift.
    UseConfig("3\t2\t4\t6\r\n3\t0\t0\t0\r\n3\t1\t0\t1");
    SetCpus("LOGICAL_CPU_NUM=1\r\n");
    CCOM com(&CreateGroupMatcher);
    ASSERT_GE(Load(com, OfLengths({2, 6})), 0);
    ASSERT_EQ(CCOMTestPeer::Matchers(com).size(), 3u);
    EXPECT_EQ(CCOMTestPeer::Matchers(com)[1], nullptr);
    EXPECT_TRUE(CCOMTestPeer::IndexMaps(com)[1].empty());
    // The log may already hold such lines, so only the increase over one scan counts: three, one
    // for each group including the empty one.
    const size_t before = CountOf(ReadFileBytes(LogPath()), "size of m_matchs: 3 \n");
    EXPECT_EQ(ScanCom(com, "aa--bbbbbb"), (Reports{{0, 0}, {1, 4}}));
    EXPECT_EQ(CountOf(ReadFileBytes(LogPath()), "size of m_matchs: 3 \n") - before, 3u);
}

TEST_F(Com, NegativeCallbackDoesNotStopTheScan) {
    UseConfig("2\t3\t6\r\n2\t0\t0\r\n2\t1\t1");
    SetCpus("LOGICAL_CPU_NUM=2\r\n");
    // "aa" and "aaa" go to the first group, the other two to the second. In 50 letters they occur
    // 49 + 48 + 47 + 45 = 189 times, and all must arrive although every callback returns -1.
    const PatternSet set = {"aa", "aaa", "aaaa", "aaaaaa"};
    CCOM com(&CreateGroupMatcher);
    ASSERT_GE(Load(com, set), 0);
    const std::string text(50, 'a');
    EXPECT_EQ(ScanCom(com, text, -1), Sorted(vtest::Reference(set, text)));
}

TEST_F(Com, UnusableConfigurationFallsBackToOneBOMGroup) {
    // In turn: no file, bounds without the other rows, zero groups, and a count that is not a
    // number.
    for (const char* text : {"", "2\t8\t20\r\n", "0\r\n0\r\n0", "x\r\n1\r\n1"}) {
        UseConfig(text);
        // The trainer writes nothing for an empty text, so a file left at this path would be read
        // in its place.
        if (*text == '\0') std::remove(GroupConfigPath().c_str());
        CCOM com(&CreateGroupMatcher);
        const PatternSet set = {"abc", "abcdefgh", "q"};
        ASSERT_GE(Load(com, set), 0) << text;
        ASSERT_EQ(CCOMTestPeer::Matchers(com).size(), 1u);
        EXPECT_NE(dynamic_cast<CBOM*>(CCOMTestPeer::Matchers(com)[0]), nullptr);
        EXPECT_EQ(CCOMTestPeer::IndexMaps(com)[0], (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(CCOMTestPeer::ThreadCount(com), 1);
        const std::string t = "xxabcdefghqabc";
        EXPECT_EQ(ScanCom(com, t), Sorted(vtest::Reference(set, t)));
    }
}

TEST_F(Com, TrainingFailuresFailInit) {
    // No training data configured: the real training fails.
    vtest::WriteComConfig("[COM_CONFIG]\r\nLOGICAL_CPU_NUM=4\r\n");
    {
        CCOM com(&CreateGroupMatcher);
        EXPECT_EQ(Load(com, {"abcd", "efgh"}), -1);
    }
    vtest::WriteComConfig("");
    {
        CCOM com(&CreateGroupMatcher);
        EXPECT_EQ(Load(com, {"abcd"}), -1);
    }
    // A trainer that reports failure.
    UseConfig("1\t4\r\n1\t0\r\n1\t0", -1);
    // The configuration set here is usable, so -1 shows that the trainer's result decides and not
    // the file it wrote.
    CCOM com(&CreateGroupMatcher);
    EXPECT_EQ(Load(com, {"abcd"}), -1);
}

TEST_F(Com, RealTrainingEndToEnd) {
    const PatternSet set = {"abc", "bcd", "abcdefg", "hgfedcba", "aaaaaaaaaaaaaaaa", "", "a"};
    CCOM com(&CreateGroupMatcher);
    ASSERT_GE(Load(com, set), 0);
    EXPECT_FALSE(ReadFileBytes(GroupConfigPath()).empty());
    // The appended tail makes sure that some longer patterns occur: "abcdefg" once, and the run of
    // 20 letters holds the 16-letter pattern at five offsets.
    std::string text = ReadFileBytes(vtest::ComTrainingFile()).substr(0, 3000) + "abcdefgh" + std::string(20, 'a');
    EXPECT_EQ(ScanCom(com, text), Sorted(vtest::Reference(set, text)));
    const std::string log = ReadFileBytes(LogPath());
    EXPECT_NE(log.find("Training finished! \n"), std::string::npos);
}

TEST_F(Com, EmptySetScansNothing) {
    CCOM com(&CreateGroupMatcher);
    EXPECT_EQ(Load(com, {}), 0);
    EXPECT_EQ(ScanCom(com, "abc"), Reports{});
}

TEST_F(Com, ThreadThatFailsToStartLeavesItsGroupsUnscanned) {
    UseConfig("4\t1\t2\t3\t4\r\n4\t0\t0\t0\t0\r\n4\t10\t10\t10\t10");
    SetCpus("LOGICAL_CPU_NUM=2\r\n");
    const PatternSet set = {"a", "bb", "ccc", "dddd"};
    CCOM com(&CreateGroupMatcher);
    ASSERT_GE(Load(com, set), 0);
    ASSERT_EQ(CCOMTestPeer::ThreadCount(com), 2);
    // The lambda below captures nothing, so the counter has to be static. It is reset separately
    // because a static initialiser runs only once, even when the test is repeated in one process.
    static int s_calls;
    s_calls = 0;
    CCOMTestPeer::SetThreadStart(com, [](ThreadProc fn, void* arg) -> ThreadHandle {
        // Only the second start fails; the first thread runs normally.
        return s_calls++ == 1 ? nullptr : StartThread(fn, arg);
    });
    const std::string text = "a-bb-ccc-dddd";
    Reports want;
    for (const Report& r : vtest::Reference(set, text)) {
        // Comparing a pattern index with group numbers works only because bounds 1 to 4 each hold
        // exactly one pattern, in order, so pattern i is group i.
        const auto& failed = CCOMTestPeer::ThreadGroups(com)[1];
        if (std::find(failed.begin(), failed.end(), r.index) == failed.end()) want.push_back(r);
    }
    EXPECT_EQ(ScanCom(com, text), Sorted(want));
    // Two calls mean that the failed start is not tried again.
    EXPECT_EQ(s_calls, 2);
}

TEST_F(Com, ManyGroupsManyThreadsManyScans) {
    // Lengths 1..40 with gaps give many groups; four threads forward at once.
    SetCpus("LOGICAL_CPU_NUM=4\r\n");
    PatternSet set;
    std::string alphabet = "abcd";
    for (int len : {1, 2, 3, 5, 8, 13, 21, 34, 40}) {
        for (int k = 0; k < 4; ++k) {
            std::string p;
            // For k = 0 to 3 this cycles through "abcd", "bd", "cbad" and "d", so the four
            // patterns of one length always differ, even at length 1.
            for (int i = 0; i < len; ++i) p += alphabet[static_cast<size_t>((i * (k + 1) + k) % 4)];
            set.push_back(p);
        }
    }
    CCOM com(&CreateGroupMatcher);
    ASSERT_GE(Load(com, set), 0);
    EXPECT_GT(CCOMTestPeer::ThreadCount(com), 1);
    std::string text;
    // The term i / 13 shifts the cycle by one letter after every 13, so the text does not simply
    // repeat with period 4.
    for (int i = 0; i < 4000; ++i) text += alphabet[static_cast<size_t>((i * 7 + i / 13) % 4)];
    for (const std::string& p : set) text += p;
    const Reports want = Sorted(vtest::Reference(set, text));
    // Repeated scans on one object would show state left over from the scan before.
    for (int round = 0; round < 3; ++round) EXPECT_EQ(ScanCom(com, text), want);
}

TEST_F(Com, ForwardingChecksTheIndex) {
    const int map[] = {7, 9};
    Collector c;
    // The map has two entries, so only group indexes 0 and 1 are valid; they become 7 and 9.
    CCOMTestPeer::GroupCallbackContext ctx{&Collect, &c, map, 2};
    EXPECT_EQ(CCOMTestPeer::ForwardGroupMatch(1, 5, &ctx), 0);
    EXPECT_EQ(CCOMTestPeer::ForwardGroupMatch(2, 5, &ctx), -1);
    EXPECT_EQ(CCOMTestPeer::ForwardGroupMatch(-1, 5, &ctx), -1);
    c.result = -1;
    EXPECT_EQ(CCOMTestPeer::ForwardGroupMatch(0, 3, &ctx), 0);  // the caller's result is not passed on
    // The two refused indexes left no trace: they are stopped before the caller's callback runs.
    EXPECT_EQ(c.reports, (Reports{{9, 5}, {7, 3}}));
    CCOMTestPeer::GroupCallbackContext none{nullptr, nullptr, map, 2};
    EXPECT_EQ(CCOMTestPeer::ForwardGroupMatch(0, 0, &none), 0);
}

TEST(ComPlan, SwapAndMoveSteps) {
    // Entry i is the weight of group i. D in the cases below is the total weight of H minus that
    // of L.
    const std::vector<double> w = {30, 10, 25, 8, 2, 10, 3, 5};
    {
        std::vector<int> H = {0, 1}, L = {2, 3, 4};  // D = 5: only 1 <-> 3 (10 - 8 < 5)
        // H weighs 40 and L 35. Exchanging 10 for 8 gives 38 against 37. The pair 30 and 25
        // differs by exactly D and is refused, as it would only mirror the imbalance.
        CCOM::SwapStep(H, L, w);
        EXPECT_EQ(H, (std::vector<int>{0, 3}));
        EXPECT_EQ(L, (std::vector<int>{2, 1, 4}));
    }
    {
        std::vector<int> H = {0, 1}, L = {2, 5};  // D = 5: nothing lighter fits
        // The differences 30 - 25 = 5 and 10 - 10 = 0 show that both limits are strict: a swap
        // needs more than 0 and less than D.
        CCOM::SwapStep(H, L, w);
        EXPECT_EQ(H, (std::vector<int>{0, 1}));
        EXPECT_EQ(L, (std::vector<int>{2, 5}));
    }
    {
        std::vector<int> H = {5, 6}, L = {7};  // D = 8: 10 too heavy, 3 moves
        // Only a group lighter than D may move: 13 against 5 becomes 10 against 8.
        CCOM::MoveStep(H, L, w);
        EXPECT_EQ(H, (std::vector<int>{5}));
        EXPECT_EQ(L, (std::vector<int>{7, 6}));
    }
    {
        std::vector<int> H = {1, 6}, L = {4};  // D = 11: the first group moves
        // Both groups are lighter than 11. Moving the 3 would balance better, 10 against 5, yet
        // the 10 goes and leaves 3 against 12, so the best fit is not what is sought.
        CCOM::MoveStep(H, L, w);
        EXPECT_EQ(H, (std::vector<int>{6}));
        EXPECT_EQ(L, (std::vector<int>{4, 1}));
    }
}

TEST(ComPlan, DistributeGroups) {
    // One thread: all groups in order, and exactly one draw per group plus
    // two per round.
    CrtRandReset(1);
    auto one = CCOM::DistributeGroups({5, 1, 3}, 3, 1);
    EXPECT_EQ(one, (std::vector<std::vector<int>>{{0, 1, 2}}));
    uint32_t s = 1;
    // Three draws for the groups and 20000 for 10000 rounds of two. The unsigned arithmetic wraps
    // at 32 bits, as the generator needs. A changed number of draws would shift everything drawn
    // later from the stream.
    for (int k = 0; k < 3 + 20000; ++k) s = s * 214013u + 2531011u;
    EXPECT_EQ(CrtRandState(), s);

    // Equal weights end balanced; every group appears once.
    CrtRandReset(1);
    auto two = CCOM::DistributeGroups({10, 10, 10, 10}, 4, 2);
    ASSERT_EQ(two.size(), 2u);
    // From a split of three to one, D is 30 - 10 = 20; a group of 10 is lighter than that and
    // moves, which leaves 20 against 20.
    EXPECT_EQ(two[0].size(), 2u);
    EXPECT_EQ(two[1].size(), 2u);

    // The same stream gives the same plan.
    CrtRandReset(77);
    auto a = CCOM::DistributeGroups({9, 4, 7, 1, 3, 8, 2}, 7, 3);
    CrtRandReset(77);
    EXPECT_EQ(CCOM::DistributeGroups({9, 4, 7, 1, 3, 8, 2}, 7, 3), a);
    // The random state is shared by the whole process, so it is put back to seed 1 for whatever
    // test runs next.
    CrtRandReset(1);
}

}  // namespace
