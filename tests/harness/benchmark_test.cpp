#include "harness/benchmark.h"

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/bf.h"
#include "harness/bench_params.h"
#include "harness/run_record.h"
#include "tests/support/address_limit.h"
#include "tests/support/files.h"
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
    WriteFileBytes(u.dir + "/gn_BF_256_9.txt", "old");
    CBenchmark b(256, u.dir.c_str());
    EXPECT_FALSE(fs::exists(u.dir + "/gn_BF_256_9.txt"));  // an earlier test's results go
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
    // The first pass's list is kept; every pass has its summary.
    ASSERT_EQ(e.matches.size(), 1u);
    EXPECT_EQ(e.matches[0].size(), 6u);
    for (const PassSummary& p : e.passSummaries) EXPECT_EQ(p.reports, 6);
    const std::string file = ReadFileBytes(u.dir + "/xn_BF_256_2.txt");
    EXPECT_EQ(PerfLines(file), (std::vector<std::string>{"init", "pass 3 6", "pass 3 6", "pass 3 6"})) << file;
}

TEST(Benchmark, EveryPassHasItsNanosecondTimeAndSummary) {
    Ushers u;
    WriteFileBytes(u.data, std::string(20000, 'x') + "ushers ushers");
    CBenchmark b(256, u.dir.c_str());
    ASSERT_EQ(RunOne(b, ALG_BOM, u.keys, u.data, false, 3), 1);
    const AlgorithmEntry& e = b.Entries()[0];
    ASSERT_EQ(e.scanNs.size(), 3u);
    ASSERT_EQ(e.passSummaries.size(), 3u);
    for (size_t j = 0; j < 3; ++j) {
        EXPECT_GT(e.scanNs[j], 0);
        // The millisecond figure is the same call on a coarser clock.
        EXPECT_LE(e.scanTimes[j] * 1e9, static_cast<double>(e.scanNs[j]) + 1e6);
        EXPECT_EQ(e.passSummaries[j].reports, 6);
        EXPECT_EQ(e.passSummaries[j].distinctKeys, 3);
        EXPECT_EQ(e.passSummaries[j].digest, e.passSummaries[0].digest);
    }
    // Other matches, another digest.
    WriteFileBytes(u.data, std::string(20000, 'x') + "ushers xhers");
    CBenchmark other(256, u.dir.c_str());
    ASSERT_EQ(RunOne(other, ALG_BOM, u.keys, u.data, false, 1), 1);
    EXPECT_EQ(other.Entries()[0].passSummaries[0].reports, 5);
    EXPECT_NE(other.Entries()[0].passSummaries[0].digest, e.passSummaries[0].digest);
}

TEST(Benchmark, WarmupPassesRecordNothing) {
    Ushers u;
    for (bool correct : {true, false}) {
        CBenchmark b(256, u.dir.c_str());
        b.SetPassPolicy(4, 0);
        ASSERT_EQ(RunOne(b, ALG_BF, u.keys, u.data, correct, 2), 1);
        const AlgorithmEntry& e = b.Entries()[0];
        const size_t passes = correct ? 1 : 2;
        EXPECT_EQ(e.scanTimes.size(), passes);
        EXPECT_EQ(e.scanNs.size(), passes);
        ASSERT_EQ(e.matches.size(), 1u);
        EXPECT_EQ(e.matches[0].size(), 3u);
        ASSERT_EQ(e.passSummaries.size(), passes);
        for (const PassSummary& p : e.passSummaries) EXPECT_EQ(p.reports, 3);
    }
    EXPECT_EQ(PerfLines(ReadFileBytes(u.dir + "/xn_BF_256_2.txt")),
              (std::vector<std::string>{"init", "pass 3 3", "pass 3 3"}));
}

// Cold passes change when the clock starts from, nothing that is reported:
// the same reports, summaries, checks and result file as warm ones.
TEST(Benchmark, ColdPassesReportWhatWarmOnesDo) {
    Ushers u;
    WriteFileBytes(u.data, std::string(5000, 'x') + "ushers ushers");
    std::vector<std::string> files;
    std::vector<std::vector<PassSummary>> summaries;
    for (bool cold : {false, true}) {
        CBenchmark b(256, u.dir.c_str());
        ASSERT_TRUE(b.SetColdCaches(cold));
        ASSERT_EQ(RunOne(b, ALG_BOM, u.keys, u.data, false, 3), 1);
        const AlgorithmEntry& e = b.Entries()[0];
        summaries.push_back(e.passSummaries);
        EXPECT_EQ(e.passChecks.size(), 3u);
        for (const verification::Tally& t : e.passChecks) EXPECT_TRUE(t.Ok());
        files.push_back(ReadFileBytes(u.dir + "/xn_BOM_256_2.txt"));
    }
    ASSERT_EQ(summaries[0].size(), summaries[1].size());
    for (size_t j = 0; j < summaries[0].size(); ++j) {
        EXPECT_EQ(summaries[1][j].reports, summaries[0][j].reports);
        EXPECT_EQ(summaries[1][j].digest, summaries[0][j].digest);
    }
    EXPECT_EQ(PerfLines(files[1]), PerfLines(files[0]));
    EXPECT_GE(CBenchmark::EvictionBytes(), size_t{16} << 20);
}

TEST(Benchmark, MinimumTimeAddsPasses) {
    Ushers u;
    WriteFileBytes(u.data, std::string(1000, 'u') + "ushers");  // microseconds a pass: many passes
    for (int loops : {2, 0}) {
        CBenchmark b(256, u.dir.c_str());
        b.SetPassPolicy(0, 0.02);
        ASSERT_EQ(RunOne(b, ALG_BF, u.keys, u.data, false, loops), 1);
        const AlgorithmEntry& e = b.Entries()[0];
        long long total = 0;
        for (long long ns : e.scanNs) total += ns;
        EXPECT_GE(total, 20000000) << loops;
        const size_t passes = e.scanNs.size();
        EXPECT_GT(passes, static_cast<size_t>(loops));
        EXPECT_EQ(e.scanTimes.size(), passes);
        ASSERT_EQ(e.passSummaries.size(), passes);
        // The first pass's list alone, loops or none.
        EXPECT_EQ(e.matches.size(), 1u);
        for (const PassSummary& p : e.passSummaries) {
            EXPECT_EQ(p.reports, 3);
            EXPECT_EQ(p.distinctKeys, 3);
            EXPECT_EQ(p.digest, e.passSummaries[0].digest);
        }
        const auto lines = PerfLines(ReadFileBytes(u.dir + "/xn_BF_256_2.txt"));
        EXPECT_EQ(lines.size(), passes + 1);
        EXPECT_EQ(lines.back(), "pass 3 3");
    }
    // A correctness test makes its one pass whatever the minimum.
    CBenchmark b(256, u.dir.c_str());
    b.SetPassPolicy(0, 10);
    ASSERT_EQ(RunOne(b, ALG_BF, u.keys, u.data, true, 5), 1);
    EXPECT_EQ(b.Entries()[0].scanNs.size(), 1u);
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
    EXPECT_EQ(e.matches.size(), 1u);
    EXPECT_EQ(e.bytesScanned, 0);
    // A pass of 0 ms has an infinite speed, written as such.
    const std::string file = ReadFileBytes(u.dir + "/xn_BF_256_2.txt");
    std::string expected;
    for (double t : e.scanTimes)
        expected += t == 0.0 ? "0.000000(ms)\t\tinf(MB/s)\t\t0\t\t0\n" : "1.000000(ms)\t\t0.000000(MB/s)\t\t0\t\t0\n";
    EXPECT_NE(file.find("\n" + expected), std::string::npos) << file;
}

// The chunk after the first is scanned with the last bytes of the one before:
// an occurrence across the edge is found, once, at its offset in the file.
TEST(Benchmark, AnOccurrenceAcrossAChunkEdgeIsFoundOnceAtItsFileOffset) {
    Ushers u;
    WriteFileBytes(u.keys, "5\t2\tab\n6\t2\tcd\n");
    {
        std::ofstream f(u.data, std::ios::binary);
        f << "cd";
        f.seekp(CBenchmark::kChunkBytes - 1);
        f << "ab?ab";  // the first copy straddles the edge
    }
    CBenchmark b(256, u.dir.c_str());
    ASSERT_EQ(RunOne(b, ALG_BOM, u.keys, u.data, true, 1), 1);
    const AlgorithmEntry& e = b.Entries()[0];
    EXPECT_EQ(e.bytesScanned, CBenchmark::kChunkBytes + 4.0);  // each byte once, the carried ones not again
    EXPECT_EQ(e.matches[0], (std::vector<MatchRecord>{{0, 6}, {49999999, 5}, {50000002, 5}}));
    // A pass's distinct keys are counted over all its chunks.
    EXPECT_EQ(e.passSummaries[0].reports, 3);
    EXPECT_EQ(e.passSummaries[0].distinctKeys, 2);
}

// Every algorithm that reports every occurrence writes, over two chunks, the
// file brute force writes: the occurrence wholly inside the carried bytes
// once, the one across the edge, and those after it at their file offsets.
// HashMatch keeps to offsets that are multiples of 4 in the whole file.
TEST(Benchmark, EveryExactAlgorithmAgreesWithBruteForceAcrossTheEdge) {
    Ushers u;
    WriteFileBytes(u.keys, "0\t4\t1234\n1\t4\t5678\n2\t7\t3456789\n");
    {
        std::ofstream f(u.data, std::ios::binary);
        const std::string dots(1 << 20, '.');
        for (long long at = 0; at < CBenchmark::kChunkBytes + 40; at += static_cast<long long>(dots.size()))
            f.write(dots.data(), static_cast<std::streamsize>(std::min<long long>(dots.size(), CBenchmark::kChunkBytes + 40 - at)));
        const std::pair<long long, const char*> planted[] = {
            {49999993, "1234"}, {49999998, "5678"}, {50000003, "3456789"}, {50000032, "1234"}};
        for (const auto& [at, key] : planted) {
            f.seekp(at);
            f << key;
        }
    }
    fs::create_directories(u.root / "config");
    ASSERT_EQ(WriteConfigString(kTrainDataFileKey, u.data.c_str()), 1);  // COM trains on the same data
    const std::string want = "49999993\t0\n49999998\t1\n50000003\t2\n50000005\t1\n50000032\t0\n";
    for (AlgorithmId id = 0; id < ALG_COUNT; ++id) {
        if (id == ALG_LDM || id == ALG_URLMATCH || id == ALG_INTEGERMATCH) continue;  // windows, whole texts, 2-byte keys
        CBenchmark b(256, u.dir.c_str());
        ASSERT_EQ(RunOne(b, id, u.keys, u.data, true, 1), 1) << GetAlgorithmName(id);
        const std::string got = ReadFileBytes(b.ResultFileName(b.Entries()[0]));
        EXPECT_EQ(got, id == ALG_HASHMATCH ? "50000032\t0\n" : want) << GetAlgorithmName(id);
    }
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
    EXPECT_GE(e[0].measuredBytes, 0);  // measured on Linux
    EXPECT_EQ(e[1].measuredBytes, -1);  // a refused Init keeps no figure
    EXPECT_EQ(e[1].patternNum, 0);
    EXPECT_EQ(e[1].memoryBytes, 0);
    EXPECT_EQ(e[2].patternNum, 0);
    EXPECT_EQ(e[2].initTime, 0.0);
    // DatBOM's own refusal of this set, which others may take: said in full
    // and in brief.
    EXPECT_TRUE(b.InitRefused());
    EXPECT_EQ(b.RefusalBrief(), "needs at least one key");
    EXPECT_EQ(b.InitRefusal(), "DatBOM needs at least one key, because it builds nothing for an empty set; " + u.keys +
                                   " holds none");
    // A keyword file that cannot be read is nobody's refusal.
    CBenchmark other(256, u.dir.c_str());
    ASSERT_EQ(other.AddAlgorithm(ALG_BF), 1);
    EXPECT_EQ(other.LoadPatterns((u.root / "none.txt").c_str()), -1);
    EXPECT_FALSE(other.InitRefused());
}

// Structures estimated beyond the memory there is are refused before Init,
// with both figures; within it, Init runs.
TEST(Benchmark, StructuresTooLargeForTheMemoryAreRefusedBeforeInit) {
    Ushers u;
    for (long long budget : {0LL, 1LL << 40}) {
        CBenchmark b(256, u.dir.c_str());
        b.SetMemoryBudget(budget);
        ASSERT_EQ(b.AddAlgorithm(ALG_AC), 1);
        testing::internal::CaptureStdout();
        const int r = b.LoadPatterns(u.keys.c_str());
        testing::internal::GetCapturedStdout();
        if (budget > 0) {
            EXPECT_EQ(r, 1);
            continue;
        }
        EXPECT_EQ(r, -1);
        EXPECT_TRUE(b.InitRefused());
        EXPECT_FALSE(b.Entries()[0].initialised);
        EXPECT_EQ(b.RefusalBrief(), "its structures would take about 1 MB, above the 0 MB available");
        EXPECT_EQ(b.InitRefusal().rfind("AC's structures for the 3 keys (9 bytes) would take about 1 MB, above the "
                                        "0 MB available (the budget set)",
                                        0),
                  0u)
            << b.InitRefusal();
    }
}

// Running out of memory anywhere in a test is the algorithm's refusal or a
// failure with its message, never an abort: an Init that throws, and a scan
// whose reports outgrow the memory.
class ThrowsInInit : public CBF {
public:
    int Init(int, int*, unsigned char**) override { throw std::bad_alloc(); }
};

TEST(Benchmark, RunningOutOfMemoryIsARefusalOrAFailureNeverAnAbort) {
    Ushers u;
    CBenchmark b(256, u.dir.c_str());
    ASSERT_EQ(b.AddAlgorithm(ALG_BF, new ThrowsInInit), 1);
    EXPECT_EQ(b.LoadPatterns(u.keys.c_str()), -1);
    EXPECT_TRUE(b.InitRefused());
    EXPECT_TRUE(b.OutOfMemory());
    EXPECT_EQ(b.RefusalBrief(), "out of memory building its structures");

    if (!AddressLimitWorks()) GTEST_SKIP() << "no address-space cap under a sanitizer";
    WriteFileBytes(u.keys, "0\t1\ta\n");
    WriteFileBytes(u.data, std::string(8 << 20, 'a'));  // 8 Mi reports, 128 MB of records
    const int r = RunUnderAddressLimit(96, [&] {
        CBenchmark capped(256, u.dir.c_str());
        capped.SetVerification(false);
        if (capped.AddAlgorithm(ALG_BF) < 0 || capped.LoadPatterns(u.keys.c_str()) < 0) return false;
        return capped.ScanFile(u.data.c_str(), false, 1) == -1 && capped.OutOfMemory() &&
               capped.ScanError().rfind("out of memory", 0) == 0;
    });
    EXPECT_EQ(r, 1);
}

// An Init figure past the int its result can hold (2 GiB) is kept whole.
class HugeFigure : public CBF {
public:
    int Init(int, int*, unsigned char**) override { return ReportMemory(5LL << 30); }
};

TEST(Benchmark, TheInitFigureIsKeptPastTwoGigabytes) {
    Ushers u;
    CBenchmark b(256, u.dir.c_str());
    ASSERT_EQ(b.AddAlgorithm(ALG_BF, new HugeFigure), 1);
    ASSERT_EQ(b.LoadPatterns(u.keys.c_str()), 1);
    EXPECT_EQ(b.Entries()[0].memoryBytes, 5LL << 30);
    const AlgorithmRun run = MakeAlgorithmRun(b.Entries()[0]);
    EXPECT_EQ(FormatRow(run)[3], "5120.000");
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
        // The passes that ran counted their matches; the skipped ones none.
        for (size_t j = 0; j < e.passSummaries.size(); ++j)
            EXPECT_EQ(e.passSummaries[j].reports, j < c.wantCalls ? 6 : 0) << c.stopAfter << " pass " << j;
        EXPECT_EQ(e.bytesScanned, c.wantResult == 1 ? 13.0 : 0.0);
    }
}

// Interleaved: pass k of every entry before pass k + 1 of any, each round in
// an order drawn from the seed; every pass of every entry reports what it
// reports run alone, in the same order, with the same checks and file.
TEST(Benchmark, InterleavedPassesReportWhatOrderedOnesDo) {
    Ushers u;
    std::string text;
    for (int k = 0; k < 300; ++k) text += k % 7 != 0 ? "xushersy" : "hershe ";
    WriteFileBytes(u.data, text);
    const std::vector<AlgorithmId> ids = {ALG_AC, ALG_BOM, ALG_BF, ALG_GMSM};
    const int loops = 4;
    struct Seen {
        std::vector<PassSummary> passes;
        std::vector<verification::Tally> checks;
        std::vector<MatchRecord> first;
        std::vector<std::string> file;
    };
    auto seen = [&](const AlgorithmEntry& e, CBenchmark& b) {
        return Seen{e.passSummaries, e.passChecks, e.matches.at(0), PerfLines(ReadFileBytes(b.ResultFileName(e)))};
    };
    std::vector<Seen> alone;
    for (AlgorithmId id : ids) {
        CBenchmark b(256, u.dir.c_str());
        ASSERT_EQ(RunOne(b, id, u.keys, u.data, false, loops), 1);
        alone.push_back(seen(b.Entries()[0], b));
    }
    auto interleaved = [&](std::uint64_t seed, std::vector<Seen>* out) {
        CBenchmark b(256, u.dir.c_str());
        b.SetInterleave(true, seed);
        PassLog log;
        b.SetScanObserver(&PassLog::Observe, &log);
        testing::internal::CaptureStdout();
        for (AlgorithmId id : ids) {
            // One at a time, as a session initialises them.
            EXPECT_EQ(b.AddAlgorithm(id), 1);
            EXPECT_EQ(b.LoadPatterns(u.keys.c_str()), 1);
        }
        EXPECT_EQ(b.ScanFile(u.data.c_str(), false, loops), 1);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(b.WriteResults(), 1);
        std::vector<int> order;
        for (size_t k = 0; k < log.seen.size(); ++k) {
            EXPECT_EQ(log.seen[k].pass, static_cast<int>(k / ids.size()) + 1) << k;
            order.push_back(log.seen[k].entry);
        }
        EXPECT_EQ(log.seen.size(), ids.size() * loops);
        for (size_t r = 0; r + ids.size() <= order.size(); r += ids.size()) {
            std::vector<int> round(order.begin() + static_cast<long>(r), order.begin() + static_cast<long>(r + ids.size()));
            std::sort(round.begin(), round.end());
            EXPECT_EQ(round, (std::vector<int>{0, 1, 2, 3})) << "round " << r / ids.size();
        }
        if (out != nullptr)
            for (const AlgorithmEntry& e : b.Entries()) out->push_back(seen(e, b));
        return order;
    };
    std::vector<Seen> together;
    const std::vector<int> order = interleaved(1, &together);
    ASSERT_EQ(together.size(), alone.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        const std::string name = GetAlgorithmName(ids[i]);
        ASSERT_EQ(together[i].passes.size(), static_cast<size_t>(loops)) << name;
        for (size_t j = 0; j < static_cast<size_t>(loops); ++j) {
            EXPECT_EQ(together[i].passes[j].reports, alone[i].passes[j].reports) << name << " pass " << j;
            EXPECT_EQ(together[i].passes[j].sequence, alone[i].passes[j].sequence) << name << " pass " << j;
            EXPECT_EQ(together[i].passes[j].distinctKeys, alone[i].passes[j].distinctKeys) << name;
            EXPECT_TRUE(together[i].checks.at(j).Ok()) << name << " pass " << j;
        }
        EXPECT_EQ(together[i].first, alone[i].first) << name;
        EXPECT_EQ(together[i].file, alone[i].file) << name;
    }
    // The order is the seed's: the same again, another with another seed.
    EXPECT_EQ(interleaved(1, nullptr), order);
    EXPECT_NE(interleaved(2, nullptr), order);
}

// Reports key 0..2 at 0..kEach-1 from kThreads threads at once, with no
// lock of its own: only the runner's keeps the lists whole.
class ThreadedReporter : public CPatternMatcher {
public:
    static constexpr int kThreads = 4, kEach = 20000;
    int Init(int, int*, unsigned char**) override { return 0; }
    int Scan(unsigned char*, int length, MatchCallback callback, void* userData) override {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([=] {
                for (int k = 0; k < kEach; ++k) callback(t % 3, k, userData);
            });
        for (std::thread& t : threads) t.join();
        return length;
    }
};

// Reports key 1 at 0..n-1 on every call, whatever the text holds.
class FixedReporter : public CPatternMatcher {
public:
    explicit FixedReporter(int n) : m_n(n) {}
    int Init(int, int*, unsigned char**) override { return 0; }
    int Scan(unsigned char*, int length, MatchCallback callback, void* userData) override {
        for (int k = 0; k < m_n; ++k) callback(1, k, userData);
        return length;
    }

private:
    int m_n;
};

// Without a warm-up the first pass's list is sized from the expectation: a
// matcher that gives fewer or far more reports than it has them all kept,
// counted and checked.
TEST(Benchmark, FirstPassKeepsWhatItReportedWhateverTheExpectationSays) {
    Ushers u;
    for (int n : {0, 2, 3000}) {
        CBenchmark b(256, u.dir.c_str());
        ASSERT_EQ(b.AddAlgorithm(ALG_BF, new FixedReporter(n)), 1);
        testing::internal::CaptureStdout();
        ASSERT_EQ(b.LoadPatterns(u.keys.c_str()), 1);
        ASSERT_EQ(b.ScanFile(u.data.c_str(), false, 2), 1);
        testing::internal::GetCapturedStdout();
        const AlgorithmEntry& e = b.Entries()[0];
        ASSERT_EQ(e.matches.at(0).size(), static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) EXPECT_EQ(e.matches[0][k].position, k);
        ASSERT_EQ(e.passSummaries.size(), 2u);
        for (const PassSummary& p : e.passSummaries) EXPECT_EQ(p.reports, n);
        ASSERT_EQ(e.passChecks.size(), 2u);
        EXPECT_FALSE(e.passChecks[0].Ok());
    }
}

// COM's row says it reports from several threads: every report of every
// timed pass is recorded.
TEST(Benchmark, ReportsFromSeveralThreadsAreAllRecorded) {
    ASSERT_TRUE(InfoOf(ALG_COM).threadedReports);
    Ushers u;
    CBenchmark b(256, u.dir.c_str());
    b.SetVerification(false);
    b.SetPassPolicy(1, 0);
    ASSERT_EQ(b.AddAlgorithm(ALG_COM, new ThreadedReporter), 1);
    testing::internal::CaptureStdout();
    ASSERT_EQ(b.LoadPatterns(u.keys.c_str()), 1);
    ASSERT_EQ(b.ScanFile(u.data.c_str(), false, 3), 1);
    testing::internal::GetCapturedStdout();
    const AlgorithmEntry& e = b.Entries()[0];
    std::vector<MatchRecord> want;
    for (int t = 0; t < ThreadedReporter::kThreads; ++t)
        for (int k = 0; k < ThreadedReporter::kEach; ++k) want.push_back({k, t % 3});
    std::sort(want.begin(), want.end());
    std::vector<MatchRecord> first = e.matches.at(0);
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, want);
    ASSERT_EQ(e.passSummaries.size(), 3u);
    for (const PassSummary& p : e.passSummaries) {
        EXPECT_EQ(p.reports, static_cast<long long>(want.size()));
        EXPECT_EQ(p.digest, e.passSummaries[0].digest);
        EXPECT_EQ(p.distinctKeys, 3);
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

// The result folder may hold more than the runner's files: only "gn_" and
// "xn_" files and what a killed run left of their temporaries go. A folder
// that is a link is refused, and what it points to stays as it was.
TEST(Benchmark, OnlyResultFilesAreRemovedFromTheResultFolder) {
    TempRoot root;
    TempDir outside;
    const std::string dir = TestResultKeyDir();
    WriteFileBytes(outside / "victim.txt", "keep");
    const std::pair<std::string, bool> entries[] = {
        {"gn_AC_256_4.txt", false}, {"xn_BF_256_1.txt", false}, {".gn_BF_256_1.txt.a1b2c3", false},
        {"keys.txt", true},         {"gnu.txt", true},          {".keys.txt.a1b2c3", true},
    };
    for (const auto& [name, kept] : entries) WriteFileBytes(dir + "/" + name, "x");
    fs::create_directories(dir + "/gn_folder");
    fs::create_symlink(outside / "victim.txt", dir + "/gn_link.txt");
    {
        CBenchmark b(256, dir.c_str());
        EXPECT_TRUE(b.Errors().empty());
    }
    for (const auto& [name, kept] : entries) EXPECT_EQ(fs::exists(dir + "/" + name), kept) << name;
    EXPECT_TRUE(fs::is_directory(dir + "/gn_folder"));
    EXPECT_FALSE(fs::is_symlink(dir + "/gn_link.txt"));  // the link went, not its target
    EXPECT_EQ(ReadFileBytes(outside / "victim.txt"), "keep");

    fs::remove_all(dir);
    fs::create_symlink(outside.path(), dir);
    WriteFileBytes(outside / "gn_AC_256_4.txt", "not ours");
    CBenchmark b(256, dir.c_str());
    ASSERT_EQ(b.Errors().size(), 1u);
    EXPECT_EQ(b.Errors()[0], dir + ": a symbolic link, not a folder: the bench writes and deletes only in folders "
                                   "of its own");
    EXPECT_EQ(ReadFileBytes(outside / "gn_AC_256_4.txt"), "not ours");
}

}  // namespace
