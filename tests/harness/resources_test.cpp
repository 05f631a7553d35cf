#include "harness/resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "harness/bench_params.h"
#include "harness/bench_session.h"
#include "tests/support/files.h"

namespace {

constexpr long long kMiB = 1048576;

TEST(Resources, GeneratedFilesAndTheTestAreEstimatedFromTheSettings) {
    BenchParams p;  // 1000 keywords of 4 to 100 bytes (8 to 16 in 80 %), 32 MB, 20 % hits
    ResourceNeeds n = EstimateNeeds(p);
    // Keywords up to 100 bytes with their record text; 200 copies planted.
    EXPECT_EQ(n.diskBytes, 1000 * (100 + 24) + 32 * kMiB + 200 * 100);
    // The test's peak: keywords as the runner holds them, a read buffer
    // holding the whole (small) file and one pass's figures.
    EXPECT_EQ(n.memoryBytes, 8 * 1000 * 124 + (32 * kMiB + 200 * 100) + 100 + 72);

    // Only the ranges in use count: all keywords from --freq-len.
    p.m_freqRatio = 100;
    p.m_hitRatio = 0;
    EXPECT_EQ(EstimateNeeds(p).diskBytes, 1000 * (16 + 24) + 32 * kMiB);

    // A million passes keep a million passes' figures (the runner's of the
    // algorithm that runs, the record's of every one); COM reads its
    // training data whole; the structures of one algorithm at a time, the
    // smallest of those selected (each is checked again before its Init).
    p.m_bCorrect = false;
    p.m_loopNum = 1000000;
    p.m_algIds = {ALG_COM};
    KeySetShape keys;  // 1000 keys of 8 to 16 bytes, from the settings alone
    keys.count = 1000;
    keys.bytes = 12000;
    keys.shortest = 8;
    keys.longest = 16;
    const long long com = EstimateStructureBytes(ALG_COM, keys);
    n = EstimateNeeds(p);
    EXPECT_EQ(n.memoryBytes, 8 * 1000 * 40 + (32 * kMiB + 16) + 1000000LL * (72 + 16) + 32 * kMiB + com);
    EXPECT_EQ(n.memoryParts, "keywords 1 MB, read buffer 33 MB, figures of 1000000 passes 84 MB, COM's training data "
                             "32 MB, the smallest structures (COM's) " + MegabytesText(com));
    p.m_algIds = {ALG_COM, ALG_BOM, ALG_BF};
    n = EstimateNeeds(p);
    EXPECT_NE(n.memoryParts.find(", the smallest structures (BF's) 1 MB"), std::string::npos) << n.memoryParts;
}

// The tries the structures are built on, counted from the keys, beside brute
// force's count of the same nodes: every distinct prefix of the keys, every
// distinct suffix of each key's first m bytes (its window read backwards, m
// the shortest), the same for windows of 10 bytes at most, and every
// distinct factor of the windows.
TEST(Resources, TheKeysTriesAreCountedNodeByNode) {
    const std::vector<std::vector<std::string>> sets = {
        {},
        {"a"},
        {"abcd", "abce", "xbcd", "abcd"},
        {"he", "she", "his", "hers"},
        {std::string(12, 'z'), std::string(14, 'z') + "y", "0123456789abcdef"},
        {std::string("\0\xff\0", 3), std::string("\0\xff\x01", 3)},
    };
    for (const auto& keys : sets) {
        size_t m = keys.empty() ? 0 : SIZE_MAX;
        for (const std::string& k : keys) m = std::min(m, k.size());
        std::set<std::string> prefixes, windows, windows10, factors;
        for (const std::string& k : keys) {
            for (size_t i = 1; i <= k.size(); ++i) prefixes.insert(k.substr(0, i));
            const std::string w(k.rbegin() + static_cast<std::ptrdiff_t>(k.size() - m), k.rend());
            for (size_t i = 1; i <= m; ++i) windows.insert(w.substr(0, i));
            const size_t m10 = std::min<size_t>(m, 10);
            const std::string w10(k.rbegin() + static_cast<std::ptrdiff_t>(k.size() - m10), k.rend());
            for (size_t i = 1; i <= m10; ++i) windows10.insert(w10.substr(0, i));
            for (size_t a = 0; a < m; ++a)
                for (size_t len = 1; a + len <= m; ++len) factors.insert(w.substr(a, len));
        }
        const KeySetShape shape = MeasureShape(keys);
        const std::string name = keys.empty() ? "{}" : keys[0];
        EXPECT_EQ(shape.count, static_cast<long long>(keys.size())) << name;
        EXPECT_EQ(shape.keyTrie, static_cast<long long>(prefixes.size())) << name;
        EXPECT_EQ(shape.windowTrie, static_cast<long long>(windows.size())) << name;
        EXPECT_EQ(shape.windowTrie10, static_cast<long long>(windows10.size())) << name;
        EXPECT_EQ(shape.windowFactors, static_cast<long long>(factors.size())) << name;
        // From the counts alone the estimate takes the most the tries can
        // be: never less than with them counted.
        KeySetShape counts;
        counts.count = shape.count;
        counts.bytes = shape.bytes;
        counts.shortest = shape.shortest;
        counts.longest = shape.longest;
        for (AlgorithmId id = 0; id < ALG_COUNT; ++id)
            EXPECT_GE(EstimateStructureBytes(id, counts), EstimateStructureBytes(id, shape))
                << GetAlgorithmName(id) << " " << name;
    }
    EXPECT_EQ(MeasureShape({"he", "she"}).byteValues, 3);
}

TEST(Resources, RealFilesAreMeasuredBySize) {
    TempRoot root;
    BenchParams p;
    p.m_bRandom = false;
    p.m_keyFile = root / "k.txt";
    p.m_dataFile = root / "d.txt";
    WriteFileBytes(p.m_keyFile, std::string(1000, 'k'));
    WriteFileBytes(p.m_dataFile, std::string(5000, 'd'));
    const ResourceNeeds n = EstimateNeeds(p);
    EXPECT_EQ(n.diskBytes, 0);  // nothing is written but the results
    EXPECT_EQ(n.memoryBytes, 8 * 1000 + (5000 + 1000) + 72);
}

TEST(Resources, RefusalsNameTheFigures) {
    ResourceNeeds n;
    n.diskBytes = 16780 * kMiB;
    n.memoryBytes = 300 * kMiB;
    n.memoryParts = "keywords 1 MB";
    EXPECT_EQ(ResourceRefusal(n, 1024 * kMiB, 9812 * kMiB, "/r/test_data/key"),
              "not enough disk space: the generated keyword and data files take up to 16780 MB in /r/test_data/key, "
              "which has 9812 MB free");
    n.diskBytes = 0;
    EXPECT_EQ(ResourceRefusal(n, 200 * kMiB, 9812 * kMiB, "/r"),
              "not enough memory: the test needs about 300 MB (keywords 1 MB), but 200 MB are available "
              "(MemAvailable)");
    EXPECT_EQ(ResourceRefusal(n, 300 * kMiB, 0, "/r"), "");
    EXPECT_EQ(ResourceRefusal(n, -1, -1, "/r"), "") << "what cannot be measured refuses nothing";
}

// The machine's own figures, as the settings meet them.
TEST(Resources, SettingsBeyondThisMachineAreRefusedBeforeAnythingRuns) {
    TempRoot root;
    EXPECT_GT(AvailableMemoryBytes(), 0);
    EXPECT_GT(FreeDiskBytes(root.path()), 0);
    BenchParams p;
    p.m_dataLen = 2000000000;  // about 1.9 PB
    const std::string refusal = ValidateSettings(p);
    EXPECT_EQ(refusal.rfind("not enough disk space: the generated keyword and data files take up to ", 0), 0u)
        << refusal;
    p.m_dataLen = 32;
    EXPECT_EQ(ValidateSettings(p), "");
}

}  // namespace
