#include "harness/benchmark.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <cstdio>
#include <string>

#include "tests/util/temp_root.h"
#include "util/drive_paths.h"

namespace {

namespace fs = std::filesystem;

// he, she, hers with key ids 0, 1, 2 over "ushers".
struct Ushers {
    TempRoot root;
    std::string keys = root / "k.txt";
    std::string data = root / "d.txt";
    std::string dir = TestResultKeyDir();
    Ushers() {
        WriteFileBytes(keys, "0\t2\the\n1\t3\tshe\n2\t4\thers\n");
        WriteFileBytes(data, "ushers");
    }
};

// The lines of an "xn_" file, each rebuilt from the numbers read out of it
// with the file's own formats, so any difference in layout shows.
std::vector<std::string> PerfLines(const std::string& file) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < file.size()) {
        const size_t nl = file.find('\n', at);
        const std::string line = file.substr(at, nl == std::string::npos ? std::string::npos : nl - at + 1);
        at = nl == std::string::npos ? file.size() : nl + 1;
        double ms = -1, speed = -1;
        int distinct = -1, count = -1;
        char rebuilt[256];
        if (out.empty()) {
            std::sscanf(line.c_str(), "%lf(ms)\n", &ms);
            std::snprintf(rebuilt, sizeof rebuilt, "%f(ms)\n", ms);
            out.push_back(rebuilt == line ? "init" : "bad init: " + line);
            continue;
        }
        std::sscanf(line.c_str(), "%lf(ms)\t\t%lf(MB/s)\t\t%d\t\t%d\n", &ms, &speed, &distinct, &count);
        std::snprintf(rebuilt, sizeof rebuilt, "%f(ms)\t\t%f(MB/s)\t\t%d\t\t%d\n", ms, speed, distinct, count);
        out.push_back(rebuilt == line ? "pass " + std::to_string(distinct) + " " + std::to_string(count)
                                      : "bad pass: " + line);
    }
    return out;
}

int RunOne(CBenchmark& b, AlgorithmId id, const std::string& keys, const std::string& data, bool correct, int loops) {
    if (b.AddAlgorithm(id) < 0) return -10;
    testing::internal::CaptureStdout();  // the probe's and BOM's lines
    int r = b.LoadPatterns(keys.c_str());
    if (r > 0) r = b.ScanFile(data.c_str(), correct, loops);
    testing::internal::GetCapturedStdout();
    if (r > 0) b.WriteResults();
    return r;
}

TEST(Benchmark, CorrectnessFilesOfBFAndBOMListEveryMatchSorted) {
    Ushers u;
    WriteFileBytes(u.dir + "/stale.txt", "old");
    CBenchmark b(256, u.dir.c_str());
    EXPECT_FALSE(fs::exists(u.dir + "/stale.txt"));  // the folder is emptied
    ASSERT_EQ(RunOne(b, ALG_BF, u.keys, u.data, true, 10), 1);
    b.ClearEntries();
    ASSERT_EQ(RunOne(b, ALG_BOM, u.keys, u.data, true, 10), 1);
    const AlgorithmEntry& e = b.Entries()[0];
    EXPECT_EQ(e.name, "BOM");
    EXPECT_EQ(e.patternNum, 3);
    EXPECT_EQ(e.scanTimes.size(), 1u);  // the loop count is ignored
    ASSERT_EQ(e.matches.size(), 1u);
    EXPECT_EQ(e.matches[0].size(), 3u);
    EXPECT_EQ(e.bytesScanned, 6);
    EXPECT_EQ(ReadFileBytes(u.dir + "/gn_BF_256_2.txt"), "1\t1\n2\t0\n2\t2\n");
    EXPECT_EQ(ReadFileBytes(u.dir + "/gn_BOM_256_2.txt"), "1\t1\n2\t0\n2\t2\n");
}

TEST(Benchmark, KeyIdsComeFromTheKeywordFile) {
    Ushers u;
    WriteFileBytes(u.keys, "70\t2\the\n11\t3\tshe\n9\t2\the\n");
    CBenchmark b(256, u.dir.c_str());
    ASSERT_EQ(RunOne(b, ALG_BF, u.keys, u.data, true, 1), 1);
    EXPECT_EQ(ReadFileBytes(u.dir + "/gn_BF_256_2.txt"), "1\t11\n2\t9\n2\t70\n");
}

TEST(Benchmark, PerformanceFileHasOneLinePerPass) {
    Ushers u;
    WriteFileBytes(u.data, "ushers ushers");
    CBenchmark b(256, u.dir.c_str());
    ASSERT_EQ(RunOne(b, ALG_BF, u.keys, u.data, false, 3), 1);
    const AlgorithmEntry& e = b.Entries()[0];
    EXPECT_EQ(e.scanTimes.size(), 3u);
    ASSERT_EQ(e.matches.size(), 3u);
    for (const auto& pass : e.matches) EXPECT_EQ(pass.size(), 6u);
    const std::string file = ReadFileBytes(u.dir + "/xn_BF_256_2.txt");
    EXPECT_EQ(PerfLines(file), (std::vector<std::string>{"init", "pass 3 6", "pass 3 6", "pass 3 6"})) << file;
}

TEST(Benchmark, NoPassesForALoopCountOfZeroOrLess) {
    Ushers u;
    for (int loops : {0, -4}) {
        CBenchmark b(256, u.dir.c_str());
        ASSERT_EQ(RunOne(b, ALG_BOM, u.keys, u.data, false, loops), 1);
        const AlgorithmEntry& e = b.Entries()[0];
        EXPECT_TRUE(e.scanTimes.empty());
        EXPECT_TRUE(e.matches.empty());
        EXPECT_EQ(PerfLines(ReadFileBytes(u.dir + "/xn_BOM_256_2.txt")), (std::vector<std::string>{"init"}));
    }
}

TEST(Benchmark, EmptyDataFileIsOneChunkOfZeroBytes) {
    Ushers u;
    WriteFileBytes(u.data, "");
    CBenchmark b(256, u.dir.c_str());
    ASSERT_EQ(RunOne(b, ALG_BF, u.keys, u.data, false, 2), 1);
    const AlgorithmEntry& e = b.Entries()[0];
    // Normally 0.0 each; a millisecond tick can fall between the two clock
    // readings of even an empty scan, so only the form is fixed.
    ASSERT_EQ(e.scanTimes.size(), 2u);
    EXPECT_EQ(e.matches.size(), 2u);
    EXPECT_EQ(e.bytesScanned, 0);
    // A pass of 0 ms has an infinite speed, written as such.
    const std::string file = ReadFileBytes(u.dir + "/xn_BF_256_2.txt");
    std::string expected;
    for (double t : e.scanTimes)
        expected += t == 0.0 ? "0.000000(ms)\t\tinf(MB/s)\t\t0\t\t0\n" : "1.000000(ms)\t\t0.000000(MB/s)\t\t0\t\t0\n";
    EXPECT_NE(file.find("\n" + expected), std::string::npos) << file;
}

TEST(Benchmark, PositionsRestartAtEveryChunk) {
    Ushers u;
    WriteFileBytes(u.keys, "5\t2\tab\n");
    {
        std::ofstream f(u.data, std::ios::binary);
        f.seekp(CBenchmark::kChunkBytes - 1);
        f << "ab?ab";  // the first copy straddles the boundary
    }
    CBenchmark b(256, u.dir.c_str());
    ASSERT_EQ(RunOne(b, ALG_BOM, u.keys, u.data, true, 1), 1);
    const AlgorithmEntry& e = b.Entries()[0];
    EXPECT_EQ(e.bytesScanned, CBenchmark::kChunkBytes + 4.0);
    EXPECT_EQ(e.matches[0], (std::vector<MatchRecord>{{2, 5}}));
}

TEST(Benchmark, FailuresAndTwoEntries) {
    Ushers u;
    CBenchmark b(256, u.dir.c_str());
    EXPECT_EQ(b.AddAlgorithm(ALG_BF), 1);
    EXPECT_EQ(b.AddAlgorithm(ALG_BOM), 1);
    EXPECT_EQ(b.LoadPatterns((u.root / "none.txt").c_str()), -1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(b.LoadPatterns(u.keys.c_str()), 1);
    EXPECT_EQ(b.ScanFile((u.root / "none").c_str(), true, 1), -1);
    EXPECT_EQ(b.ScanFile(u.data.c_str(), true, 1), 1);
    testing::internal::GetCapturedStdout();
    // Two entries keep their own lists; VisitEntry finds the first of an id.
    int seen = 0;
    EXPECT_EQ(b.VisitEntry(ALG_BOM, [](const AlgorithmEntry& e, void* p) {
                  *static_cast<int*>(p) = static_cast<int>(e.matches[0].size());
                  return 1;
              }, &seen),
              1);
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(b.VisitEntry(ALG_WM, nullptr, nullptr), 0);
    b.ClearEntries();
    EXPECT_EQ(b.KeyCount(), 0);
}

TEST(Benchmark, InitFailureStopsLoadingAndLeavesLaterEntriesUninitialised) {
    Ushers u;
    WriteFileBytes(u.keys, "");  // no keyword: BF takes the empty set, DatBOM refuses it
    CBenchmark b(256, u.dir.c_str());
    ASSERT_EQ(b.AddAlgorithm(ALG_BF), 1);
    ASSERT_EQ(b.AddAlgorithm(ALG_DATBOM), 1);
    ASSERT_EQ(b.AddAlgorithm(ALG_BOM), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(b.LoadPatterns(u.keys.c_str()), -1);
    testing::internal::GetCapturedStdout();
    const auto& e = b.Entries();
    EXPECT_EQ(e[0].memoryBytes, 1);  // BF's figure
    EXPECT_EQ(e[1].patternNum, 0);
    EXPECT_EQ(e[1].memoryBytes, 0);
    EXPECT_EQ(e[2].patternNum, 0);
    EXPECT_EQ(e[2].initTime, 0.0);
}

// What an observer saw, and the pass after which it raises the stop flag.
struct PassLog {
    std::atomic<bool> stop{false};
    int stopAfter = -1;  // observer call (1-based) that raises the flag; -1 never
    std::vector<ScanProgress> seen;
    static void Observe(const ScanProgress& p, void* self) {
        auto* log = static_cast<PassLog*>(self);
        log->seen.push_back(p);
        if (static_cast<int>(log->seen.size()) == log->stopAfter) log->stop = true;
    }
};

TEST(Benchmark, ObserverIsToldAfterEveryPassAndStopEndsTheScanAfterThePassRunning) {
    Ushers u;
    WriteFileBytes(u.data, "ushers ushers");  // 13 bytes
    struct Case {
        int stopAfter;     // -1: never
        int wantResult;    // 0 stopped, 1 whole
        size_t wantCalls;
    } cases[] = {
        {-1, 1, 4},
        {2, 0, 2},  // two passes done, two skipped
        {4, 1, 4},  // raised after the last pass: the scan is whole
    };
    for (const Case& c : cases) {
        CBenchmark b(256, u.dir.c_str());
        PassLog log;
        log.stopAfter = c.stopAfter;
        b.SetScanObserver(&PassLog::Observe, &log);
        b.SetStopFlag(&log.stop);
        ASSERT_EQ(b.AddAlgorithm(ALG_BF), 1);
        testing::internal::CaptureStdout();
        ASSERT_EQ(b.LoadPatterns(u.keys.c_str()), 1);
        EXPECT_EQ(b.ScanFile(u.data.c_str(), false, 4), c.wantResult) << c.stopAfter;
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(log.seen.size(), c.wantCalls) << c.stopAfter;
        for (size_t k = 0; k < log.seen.size(); ++k) {
            EXPECT_EQ(log.seen[k].bytesDone, 13.0 * static_cast<double>(k + 1));
            EXPECT_EQ(log.seen[k].bytesTotal, 13.0 * 4);
            EXPECT_EQ(log.seen[k].pass, static_cast<int>(k + 1));
            EXPECT_EQ(log.seen[k].passNum, 4);
        }
        const AlgorithmEntry& e = b.Entries()[0];
        // The passes that ran recorded their matches; the skipped ones none.
        for (size_t j = 0; j < e.matches.size(); ++j)
            EXPECT_EQ(e.matches[j].size(), j < c.wantCalls ? 6u : 0u) << c.stopAfter << " pass " << j;
        EXPECT_EQ(e.bytesScanned, c.wantResult == 1 ? 13.0 : 0.0);
    }
}

// Nothing is skipped quietly: the folder and every file that cannot be
// written are named with their cause.
TEST(Benchmark, ResultFolderThatCannotBeCreatedIsReportedWithEveryFile) {
    Ushers u;
    WriteFileBytes(u.root / "blocker", "x");
    const std::string dir = u.root / "blocker/key";
    CBenchmark b(256, dir.c_str());
    ASSERT_EQ(b.Errors(), std::vector<std::string>{dir + ": " + (u.root / "blocker") + " is not a folder"});
    ASSERT_EQ(RunOne(b, ALG_BF, u.keys, u.data, true, 1), 1);
    ASSERT_EQ(b.AddAlgorithm(ALG_BOM), 1);
    testing::internal::CaptureStdout();
    b.LoadPatterns(u.keys.c_str());
    b.ScanFile(u.data.c_str(), true, 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(b.WriteResults(), -1);
    ASSERT_EQ(b.Errors().size(), 4u);  // the folder, BF's file, then BF's and BOM's again
    EXPECT_EQ(b.Errors()[3], dir + "/gn_BOM_256_2.txt: Not a directory");
    EXPECT_FALSE(fs::exists(dir));
}

}  // namespace
