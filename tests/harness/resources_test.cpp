#include "harness/resources.h"

#include <gtest/gtest.h>

#include <string>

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
    EXPECT_EQ(n.memoryBytes, 8 * 1000 * 124 + (32 * kMiB + 200 * 100) + 100 + 64);

    // Only the ranges in use count: all keywords from --freq-len.
    p.m_freqRatio = 100;
    p.m_hitRatio = 0;
    EXPECT_EQ(EstimateNeeds(p).diskBytes, 1000 * (16 + 24) + 32 * kMiB);

    // A million passes keep a million passes' figures; COM reads its
    // training data whole.
    p.m_bCorrect = false;
    p.m_loopNum = 1000000;
    p.m_algIds = {ALG_COM};
    n = EstimateNeeds(p);
    EXPECT_EQ(n.memoryBytes, 8 * 1000 * 40 + (32 * kMiB + 16) + 64000000 + 32 * kMiB);
    EXPECT_EQ(n.memoryParts, "keywords 1 MB, read buffer 33 MB, figures of 1000000 passes 62 MB, COM's training data "
                             "32 MB");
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
    EXPECT_EQ(n.memoryBytes, 8 * 1000 + (5000 + 1000) + 64);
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
