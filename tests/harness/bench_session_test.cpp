#include "harness/bench_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/cpu_probe.h"
#include "harness/key_file.h"
#include "tests/support/files.h"
#include "util/crt_rand.h"
#include "util/ini_file.h"

namespace {

namespace fs = std::filesystem;

// A machine without CPUID: the probe answers its processor count.
class ThreeCpus : public ProcessorPlatform {
public:
    bool Cpuid(uint32_t, uint32_t, CpuidRegs&) override { return false; }
    unsigned ProcessorCount() override { return 3; }
    void AffinityMasks(uint64_t& p, uint64_t& s) override { p = s = 7; }
    bool SetAffinity(uint64_t) override { return true; }
    void Yield() override {}
};

// Records everything a front end is told, in order.
class Recorder : public SessionMessages, public SessionProgress, public SessionResults {
public:
    std::vector<std::string> events;
    std::vector<AlgorithmRun> runs;
    std::vector<ProgressInfo> progress;
    std::function<void(const ProgressInfo&)> onProgress;  // e.g. a user pressing Cancel
    void UpdateProgress(const ProgressInfo& info) override {
        progress.push_back(info);
        if (onProgress) onProgress(info);
    }
    void ShowMessage(const std::string& t) override { events.push_back("message " + t); }
    void ShowProgress(const std::string& t) override { events.push_back("progress " + t); }
    void CloseProgress() override { events.push_back("close"); }
    void ClearResults() override { events.push_back("clear"); }
    void AddRow(const AlgorithmRun& run, const std::array<std::string, 5>& row) override {
        runs.push_back(run);
        events.push_back("row " + row[0] + "|" + row[1] + "|" + row[2] + "|" + row[3] + "|" + row[4]);
    }
    void TestFinished(const RunRecord& r) override {
        events.push_back(r.completed ? "finished" : r.cancelled ? "cancelled" : "stopped");
    }
};

struct Bench {
    TempRoot root;
    Recorder rec;
    ThreeCpus cpus;
    CBenchSession steps{rec, rec, rec};
    Bench() {
        steps.SetProcessorPlatform(&cpus);
        steps.StartUp();
    }
    std::string Ini() { return ReadFileBytes(root / "config/COM_Config.ini"); }
    int Quiet(int (CBenchSession::*fn)()) {
        testing::internal::CaptureStdout();
        int r = (steps.*fn)();
        testing::internal::GetCapturedStdout();
        return r;
    }
    int QuietApply(const BenchParams& p) {
        testing::internal::CaptureStdout();
        int r = steps.ApplySettings(p);
        testing::internal::GetCapturedStdout();
        return r;
    }
};

TEST(BenchSession, StartUpMakesFoldersTableAndConfig) {
    Bench b;
    for (const char* d : {"test_data", "test_data/key", "test_result", "test_result/key", "config"})
        EXPECT_TRUE(fs::is_directory(b.root / d)) << d;
    EXPECT_EQ(fs::file_size(b.root / "config/gb.txt"), 6763u * 4);
    EXPECT_EQ(b.Ini(), "[COM_CONFIG]\r\nLOGICAL_CPU_NUM=3\r\n");
    EXPECT_TRUE(b.steps.Summary().alphabet.empty());
    EXPECT_EQ(b.steps.Params().m_keyFile, b.root / "test_data/key/1_keys.txt");
    EXPECT_TRUE(b.steps.Params().m_randKeyFile.empty());

    // A second start keeps the user's table and the file's other lines.
    WriteFileBytes(b.root / "config/gb.txt", "mine");
    WriteFileBytes(b.root / "config/COM_Config.ini", "; keep\r\n[COM_CONFIG]\r\nLOGICAL_CPU_NUM=9\r\nX=1\r\n");
    b.steps.StartUp();
    EXPECT_EQ(ReadFileBytes(b.root / "config/gb.txt"), "mine");
    EXPECT_EQ(b.Ini(), "; keep\r\n[COM_CONFIG]\r\nLOGICAL_CPU_NUM=3\r\nX=1\r\n");
}

TEST(BenchSession, TestRightAfterStartHasNoAlgorithm) {
    Bench b;
    EXPECT_EQ(b.steps.RunTest(), -1);
    EXPECT_EQ(b.rec.events, (std::vector<std::string>{"message 没有算法被选中，请重新选择的算法。"}));
}

TEST(BenchSession, GeneratedDataThroughBOMAndBF) {
    Bench b;
    BenchParams p = b.steps.Params();
    p.m_keyNum = 60;
    p.m_dataLen = 1;
    p.m_algIds = {ALG_BOM, ALG_BF};
    CrtRandReset();
    ASSERT_EQ(b.QuietApply(p), 1);
    EXPECT_EQ(b.rec.events, (std::vector<std::string>{"progress 正在生成配置，请稍候...", "close"}));
    EXPECT_EQ(b.Ini(), "[COM_CONFIG]\r\nTRAIN_DATA_FILE=" + (b.root / "test_data/key/RandData.txt") +
                           "\r\nLOGICAL_CPU_NUM=3\r\n");
    const SettingsSummary& s = b.steps.Summary();
    EXPECT_EQ(s.alphabet + " " + s.keyLength + " " + s.keyNum + " " + s.dataLen, "256 4-100 60 1.000");

    b.rec.events.clear();
    ASSERT_EQ(b.Quiet(&CBenchSession::RunTest), 1);
    ASSERT_EQ(b.rec.runs.size(), 2u);
    const AlgorithmRun& bom = b.rec.runs[0];
    const AlgorithmRun& bf = b.rec.runs[1];
    EXPECT_EQ(bom.name, "BOM");
    EXPECT_EQ(bf.memoryBytes, 1);
    EXPECT_EQ(bf.matchCount, bom.matchCount);
    EXPECT_GE(bf.matchCount, 12);  // 20 % of 60 keywords planted
    EXPECT_EQ(b.rec.events.front(), "clear");
    EXPECT_EQ(b.rec.events[1], "progress 算法 BOM 正在初始化，请等待...");
    EXPECT_EQ(b.rec.events[3], "progress 算法 BOM 正在扫描，请等待...");
    EXPECT_EQ(b.rec.events[5].rfind("row BOM|", 0), 0u);
    EXPECT_EQ(b.rec.events[6], "progress 算法 BF 正在初始化，请等待...");
    EXPECT_NE(b.rec.events[10].find("|0.000|" + std::to_string(bf.matchCount)), std::string::npos)
        << b.rec.events[10];
    EXPECT_EQ(b.rec.events.back(), "finished");
    int count = 0, lo = 0, hi = 0;
    KeyFileStats((b.root / "test_data/key/RandKeys.txt").c_str(), &count, &lo, &hi);
    EXPECT_EQ(count, 60);
    EXPECT_EQ(bf.resultFile, b.root / ("test_result/key/gn_BF_256_" + std::to_string(lo) + ".txt"));
    EXPECT_EQ(ReadFileBytes(bf.resultFile), ReadFileBytes(bom.resultFile));
    EXPECT_EQ(b.steps.LastRun().runs.size(), 2u);
    EXPECT_TRUE(b.steps.LastRun().completed);
    CrtRandReset();
}

TEST(BenchSession, PerformanceTestWithoutPassesShowsZeroMatches) {
    Bench b;
    WriteFileBytes(b.root / "k.txt", "0\t2\the\n1\t3\tshe\n");
    WriteFileBytes(b.root / "d.txt", "ushers");
    BenchParams p = b.steps.Params();
    p.m_bRandom = false;
    p.m_keyFile = b.root / "k.txt";
    p.m_dataFile = b.root / "d.txt";
    p.m_bCorrect = false;
    p.m_loopNum = 0;
    p.m_algIds = {ALG_BF};
    ASSERT_EQ(b.QuietApply(p), 1);
    const SettingsSummary& s = b.steps.Summary();
    EXPECT_EQ(s.keyLength + " " + s.keyNum + " " + s.dataLen, "2-3 2 0.000");
    EXPECT_NE(b.Ini().find("TRAIN_DATA_FILE=" + (b.root / "d.txt") + "\r\n"), std::string::npos);
    b.rec.events.clear();
    ASSERT_EQ(b.Quiet(&CBenchSession::RunTest), 1);
    ASSERT_EQ(b.rec.runs.size(), 1u);
    // The preprocessing column is a measured time; the rest is fixed.
    EXPECT_NE(std::find_if(b.rec.events.begin(), b.rec.events.end(),
                           [](const std::string& e) {
                               return e.starts_with("row BF|") && e.ends_with("|1000.000|0.000|0");
                           }),
              b.rec.events.end());
    EXPECT_TRUE(fs::exists(b.root / "test_result/key/xn_BF_256_2.txt"));
}

TEST(BenchSession, InitFailureStopsTheTestAndKeepsTheRowsBefore) {
    Bench b;
    WriteFileBytes(b.root / "k.txt", "7\t1\tz\n");  // a 1-byte key: BF runs, SOG2 refuses it
    WriteFileBytes(b.root / "d.txt", "data");
    WriteFileBytes(b.root / "test_result/key/gn_OLD_256_1.txt", "stale");
    BenchParams p = b.steps.Params();
    p.m_bRandom = false;
    p.m_keyFile = b.root / "k.txt";
    p.m_dataFile = b.root / "d.txt";
    p.m_algIds = {ALG_BF, ALG_SOG2, ALG_BOM};
    ASSERT_EQ(b.QuietApply(p), 1);
    b.rec.events.clear();
    EXPECT_EQ(b.Quiet(&CBenchSession::RunTest), -1);
    const std::string refusal = "算法初始化错误：SOG2\nSOG2 needs keys of at least 4 bytes, because its 2-gram filter "
                                "needs a window of at least 4 bytes; key 7 of " + (b.root / "k.txt") +
                                " (record 1) has 1";
    // A row's preprocessing time is measured: a millisecond tick may fall
    // inside even an empty Init, so that one field is not compared.
    for (std::string& e : b.rec.events)
        if (e.starts_with("row ")) {
            const size_t a = e.find('|'), z = e.find('|', a + 1);
            e.replace(a + 1, z - a - 1, "0.000");
        }
    EXPECT_EQ(b.rec.events,
              (std::vector<std::string>{"clear", "progress 算法 BF 正在初始化，请等待...", "close",
                                        "progress 算法 BF 正在扫描，请等待...", "close",
                                        "row BF|0.000|1000.000|0.000|0", "progress 算法 SOG2 正在初始化，请等待...",
                                        "close", "message " + refusal, "stopped"}));
    EXPECT_FALSE(b.steps.LastRun().completed);
    EXPECT_EQ(b.steps.LastRun().error, refusal);
    // The earlier test's results were removed: the folder holds only the
    // first algorithm's file.
    std::vector<std::string> files;
    for (const auto& f : fs::directory_iterator(b.root / "test_result/key")) files.push_back(f.path().filename());
    EXPECT_EQ(files, (std::vector<std::string>{"gn_BF_256_1.txt"}));
}

// An algorithm that refuses the set says so after the message of old, on a
// line of its own: what it needs, why, and which key does not meet it.
TEST(BenchSession, InitRefusalsSayWhatAndWhy) {
    Bench b;
    const std::string keys = b.root / "k.txt", data = b.root / "d.txt";
    WriteFileBytes(data, "data");
    struct Case {
        AlgorithmId id;
        std::string keyFile;
        std::string why;
    } cases[] = {
        {ALG_WM, "0\t4\tabcd\n7\t2\tab\n",
         "WM needs keys of at least 3 bytes, because its hash reads blocks of 3 bytes; key 7 of " + keys +
             " (record 2) has 2"},
        {ALG_IWM, "5\t1\ta\n", "IWM needs keys of at least 3 bytes, because its hash reads blocks of 3 bytes; key 5 of " +
                                    keys + " (record 1) has 1"},
        {ALG_SOG2, "0\t3\tabc\n", "SOG2 needs keys of at least 4 bytes, because its 2-gram filter needs a window of "
                                   "at least 4 bytes; key 0 of " + keys + " (record 1) has 3"},
        {ALG_IMPRSOG2, "0\t3\tabc\n", "ImprSOG2 needs keys of at least 4 bytes, because its 2-gram filter needs a "
                                       "window of at least 4 bytes; key 0 of " + keys + " (record 1) has 3"},
        {ALG_GMSM, "0\t1\ta\n", "GMSM needs keys of at least 2 bytes, because its tables index the first 2 bytes of "
                                 "a window of at most 255 bytes and hold lengths of 15 bits; key 0 of " + keys +
                                     " (record 1) has 1"},
        {ALG_GMSM, "0\t256\t" + std::string(256, 'x') + "\n",
         "GMSM needs a shortest key of at most 255 bytes, because its tables index the first 2 bytes of a window of "
         "at most 255 bytes and hold lengths of 15 bits; the shortest, key 0 of " + keys + " (record 1), has 256"},
        {ALG_COM, "0\t4\tabcd\n1\t40000\t" + std::string(40000, 'x') + "\n",
         "COM needs keys of at most 32767 bytes, because its training reads the whole data file into one buffer of int "
         "length, and builds and times candidate matchers over every key (minutes for a key of a MiB); key 1 of " + keys +
             " (record 2) has 40000"},
    };
    for (const Case& c : cases) {
        WriteFileBytes(keys, c.keyFile);
        BenchParams p = b.steps.Params();
        p.m_bRandom = false;
        p.m_keyFile = keys;
        p.m_dataFile = data;
        p.m_algIds = {c.id};
        ASSERT_EQ(b.QuietApply(p), 1);
        b.rec.events.clear();
        EXPECT_EQ(b.Quiet(&CBenchSession::RunTest), -1);
        EXPECT_EQ(b.steps.LastRun().error, "算法初始化错误：" + GetAlgorithmName(c.id) + "\n" + c.why);
    }

    // COM reads its training data whole, with an int length: a data file
    // past 2 GiB (sparse here) is refused before its training starts.
    WriteFileBytes(keys, "0\t4\tabcd\n");
    fs::resize_file(data, 2147483647LL);
    BenchParams p = b.steps.Params();
    p.m_algIds = {ALG_COM};
    ASSERT_EQ(b.QuietApply(p), 1);
    EXPECT_EQ(b.Quiet(&CBenchSession::RunTest), -1);
    EXPECT_EQ(b.steps.LastRun().error,
              "算法初始化错误：COM\nCOM needs data of at most 2147483646 bytes, because its training reads the whole "
              "data file into one buffer of int length, and builds and times candidate matchers over every key "
              "(minutes for a key of a MiB); " + data + " has 2147483647");
}

// A result file that cannot be written is named with its cause; the others
// are written and the test runs to its end, but it does not succeed.
TEST(BenchSession, AResultFileThatCannotBeWrittenFailsTheTestAfterTheRest) {
    Bench b;
    WriteFileBytes(b.root / "k.txt", "0\t2\the\n");
    WriteFileBytes(b.root / "d.txt", "ushers");
    // A folder in the place of BF's file survives the emptying.
    WriteFileBytes(b.root / "test_result/key/gn_BF_256_2.txt/x", "");
    BenchParams p = b.steps.Params();
    p.m_bRandom = false;
    p.m_keyFile = b.root / "k.txt";
    p.m_dataFile = b.root / "d.txt";
    p.m_algIds = {ALG_BOM, ALG_BF};
    ASSERT_EQ(b.QuietApply(p), 1);
    b.rec.events.clear();
    EXPECT_EQ(b.Quiet(&CBenchSession::RunTest), -1);
    const std::string bad = b.root / "test_result/key/gn_BF_256_2.txt";
    EXPECT_EQ(b.rec.events.at(b.rec.events.size() - 2), "message cannot write " + bad + ": Is a directory");
    EXPECT_EQ(b.rec.events.back(), "finished");
    EXPECT_TRUE(b.steps.LastRun().completed);
    EXPECT_EQ(b.steps.LastRun().outputErrors, std::vector<std::string>{bad + ": Is a directory"});
    EXPECT_EQ(ReadFileBytes(b.root / "test_result/key/gn_BOM_256_2.txt"), "2\t0\n");
    // The record (and with it the JSON) names only the file that was written.
    ASSERT_EQ(b.steps.LastRun().runs.size(), 2u);
    EXPECT_EQ(b.steps.LastRun().runs[0].resultFile, b.root / "test_result/key/gn_BOM_256_2.txt");
    EXPECT_EQ(b.steps.LastRun().runs[1].resultFile, "");
}

// Results written beside stale ones would look current: a result folder that
// cannot be emptied stops the test before anything runs.
TEST(BenchSession, AResultFolderThatCannotBeEmptiedStopsTheTest) {
    Bench b;
    WriteFileBytes(b.root / "k.txt", "0\t2\the\n");
    WriteFileBytes(b.root / "d.txt", "ushers");
    BenchParams p = b.steps.Params();
    p.m_bRandom = false;
    p.m_keyFile = b.root / "k.txt";
    p.m_dataFile = b.root / "d.txt";
    p.m_algIds = {ALG_BF};
    ASSERT_EQ(b.QuietApply(p), 1);
    fs::remove_all(b.root / "test_result");
    WriteFileBytes(b.root / "test_result", "a file");
    b.rec.events.clear();
    EXPECT_EQ(b.Quiet(&CBenchSession::RunTest), -1);
    EXPECT_EQ(b.rec.events, (std::vector<std::string>{"clear", "message cannot empty the result folder " +
                                                                    (b.root / "test_result/key: ") +
                                                                    (b.root / "test_result is not a folder"),
                                                      "stopped"}));
}

// Three algorithms over 5 passes of a small file; the Recorder's hook plays
// the user who stops the test.
struct StopBench : Bench {
    StopBench() {
        WriteFileBytes(root / "k.txt", "0\t2\the\n1\t3\tshe\n");
        WriteFileBytes(root / "d.txt", "ushers ushers");
        BenchParams p = steps.Params();
        p.m_bRandom = false;
        p.m_keyFile = root / "k.txt";
        p.m_dataFile = root / "d.txt";
        p.m_bCorrect = false;
        p.m_loopNum = 5;
        p.m_algIds = {ALG_BOM, ALG_BF, ALG_AC};
        QuietApply(p);
        rec.events.clear();
        rec.progress.clear();
    }
    std::vector<std::string> ResultFiles() {
        std::vector<std::string> files;
        for (const auto& f : fs::directory_iterator(root / "test_result/key")) files.push_back(f.path().filename());
        std::sort(files.begin(), files.end());
        return files;
    }
};

TEST(BenchSession, ProgressTellsTheAlgorithmThePhaseAndTheBytes) {
    StopBench b;
    ASSERT_EQ(b.Quiet(&CBenchSession::RunTest), 1);
    // Per algorithm: Init announced, scan announced, then one report per pass.
    ASSERT_EQ(b.rec.progress.size(), 3u * (2 + 5));
    for (int k = 0; k < 3; ++k) {
        const ProgressInfo* p = &b.rec.progress[k * 7];
        EXPECT_EQ(p[0].phase, TestPhase::Initialising);
        EXPECT_EQ(p[0].algorithm, std::vector<std::string>({"BOM", "BF", "AC"})[k]);
        EXPECT_EQ(p[0].algorithmIndex, k + 1);
        EXPECT_EQ(p[0].algorithmCount, 3);
        EXPECT_EQ(p[0].bytesTotal, 0);
        EXPECT_EQ(p[1].phase, TestPhase::Scanning);
        EXPECT_EQ(p[1].bytesDone, 0);
        for (int j = 1; j <= 5; ++j) {
            EXPECT_EQ(p[1 + j].phase, TestPhase::Scanning);
            EXPECT_EQ(p[1 + j].bytesDone, 13.0 * j);
            EXPECT_EQ(p[1 + j].bytesTotal, 13.0 * 5);
            EXPECT_EQ(p[1 + j].algorithmIndex, k + 1);
        }
    }
    EXPECT_FALSE(b.steps.LastRun().cancelled);
    EXPECT_EQ(b.steps.LastRun().planned, 3);
}

// Interleaved passes: every algorithm initialised first, then the passes
// round by round; the rows, refusals and files are those of the ordered
// test, in running order, and a correctness test is not interleaved.
TEST(BenchSession, InterleavedTestKeepsRowsRefusalsAndFilesInRunningOrder) {
    StopBench b;
    b.steps.SetRefusalsAsRows(true);
    BenchParams p = b.steps.Params();
    p.m_algIds = {ALG_BOM, ALG_WM, ALG_AC};  // WM needs keys of 3 bytes: "he" is refused
    p.m_loopNum = 3;
    p.m_interleave = true;
    p.m_seed = 7;
    ASSERT_EQ(b.QuietApply(p), 1);
    b.rec.events.clear();
    b.rec.progress.clear();
    ASSERT_EQ(b.Quiet(&CBenchSession::RunTest), 1);
    const RunRecord& r = b.steps.LastRun();
    EXPECT_TRUE(r.interleave);
    EXPECT_EQ(r.seed, 7u);
    ASSERT_EQ(r.runs.size(), 3u);
    EXPECT_EQ(r.runs[0].name + " " + r.runs[1].name + " " + r.runs[2].name, "BOM WM AC");
    EXPECT_TRUE(r.runs[1].refused);
    for (int k : {0, 2}) {
        EXPECT_EQ(r.runs[k].matchCount, 4) << r.runs[k].name;
        EXPECT_EQ(r.runs[k].scanNs.size(), 3u) << r.runs[k].name;
        EXPECT_TRUE(r.runs[k].failedChecks.empty()) << r.runs[k].name;
    }
    EXPECT_EQ(b.ResultFiles(), (std::vector<std::string>{"xn_AC_256_2.txt", "xn_BOM_256_2.txt"}));
    // Both Inits before the one scan, whose passes name their algorithm.
    std::vector<std::string> phases;
    for (const std::string& e : b.rec.events)
        if (e.starts_with("progress ") || e.starts_with("message ") || e.starts_with("row "))
            phases.push_back(e.substr(0, e.find('|')));
    ASSERT_EQ(phases.size(), 8u);
    EXPECT_EQ(phases[0], "progress 算法 BOM 正在初始化，请等待...");
    EXPECT_EQ(phases[1], "progress 算法 WM 正在初始化，请等待...");
    EXPECT_TRUE(phases[2].starts_with("message WM needs keys of at least 3 bytes")) << phases[2];
    EXPECT_EQ(phases[3], "progress 算法 AC 正在初始化，请等待...");
    EXPECT_EQ(phases[4], "progress 算法 BOM,AC 正在扫描，请等待...");
    EXPECT_EQ(phases[5], "row BOM");
    EXPECT_EQ(phases[6], "row WM");
    EXPECT_EQ(phases[7], "row AC");
    std::vector<std::string> passes;
    for (const ProgressInfo& i : b.rec.progress)
        if (i.phase == TestPhase::Scanning && i.pass > 0) passes.push_back(i.algorithm + std::to_string(i.pass));
    std::vector<std::string> sorted = passes;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"AC1", "AC2", "AC3", "BOM1", "BOM2", "BOM3"}));

    // One pass only: the ordered test's steps.
    p.m_bCorrect = true;
    ASSERT_EQ(b.QuietApply(p), 1);
    ASSERT_EQ(b.Quiet(&CBenchSession::RunTest), 1);
    EXPECT_FALSE(b.steps.LastRun().interleave);
}

TEST(BenchSession, StopKeepsTheAlgorithmsThatFinished) {
    // Where the user presses Cancel: the second algorithm's third pass, or
    // its Init (which runs to its end; the scan is then skipped).
    for (const TestPhase when : {TestPhase::Scanning, TestPhase::Initialising}) {
        StopBench b;
        b.rec.onProgress = [&b, when](const ProgressInfo& p) {
            if (p.algorithmIndex == 2 && p.phase == when && (when != TestPhase::Scanning || p.pass == 3))
                b.steps.RequestStop();
        };
        EXPECT_EQ(b.Quiet(&CBenchSession::RunTest), 0);
        const RunRecord& r = b.steps.LastRun();
        EXPECT_TRUE(r.cancelled);
        EXPECT_FALSE(r.completed);
        EXPECT_TRUE(r.error.empty());
        ASSERT_EQ(r.runs.size(), 1u);
        EXPECT_EQ(r.runs[0].name, "BOM");
        EXPECT_EQ(b.rec.runs.size(), 1u);
        EXPECT_EQ(b.rec.events.back(), "cancelled");
        EXPECT_EQ(std::count_if(b.rec.events.begin(), b.rec.events.end(),
                                [](const std::string& e) { return e.starts_with("message"); }),
                  0);
        // BOM's file stays; BF's partial scan writes none.
        EXPECT_EQ(b.ResultFiles(), (std::vector<std::string>{"xn_BOM_256_2.txt"}));
        EXPECT_FALSE(b.steps.StopRequested());  // cleared for the next test
        if (when == TestPhase::Scanning) {
            EXPECT_EQ(b.rec.progress.back().pass, 3);
        }
    }
}

TEST(BenchSession, StopAskedBeforeTheTestStopsItBeforeTheFirstAlgorithm) {
    StopBench b;
    b.steps.RequestStop();
    EXPECT_EQ(b.Quiet(&CBenchSession::RunTest), 0);
    EXPECT_EQ(b.rec.events, (std::vector<std::string>{"clear", "cancelled"}));
    EXPECT_TRUE(b.ResultFiles().empty());
    EXPECT_FALSE(b.steps.StopRequested());
    // The next test runs in full.
    EXPECT_EQ(b.Quiet(&CBenchSession::RunTest), 1);
    EXPECT_EQ(b.ResultFiles().size(), 3u);
}

// A window's Cancel (SetStopEndsWork): the work that runs ends at once, even
// one long pass that reports nothing until its end (BF over 1 MB takes many
// seconds); the algorithm that ran has no row and no result file, the one
// before keeps its own, and the pass had an estimate to show meanwhile.
TEST(BenchSession, AStopEndsTheWorkThatRunsAtOnce) {
    Bench b;
    b.steps.SetStopEndsWork(true);
    BenchParams p = b.steps.Params();
    p.m_dataLen = 1;
    p.m_algIds = {ALG_BOM, ALG_BF};
    ASSERT_EQ(b.QuietApply(p), 1);
    double estimate = 0;
    b.rec.onProgress = [&](const ProgressInfo& info) {
        if (info.algorithm != "BF" || info.phase != TestPhase::Scanning || info.estimateBytesPerSec <= 0) return;
        estimate = info.estimateBytesPerSec;
        EXPECT_EQ(info.bytesTotal, static_cast<double>(fs::file_size(b.root / "test_data/key/RandData.txt")));
        b.steps.RequestStop();
    };
    EXPECT_EQ(b.Quiet(&CBenchSession::RunTest), 0);
    EXPECT_GT(estimate, 0);
    const RunRecord& r = b.steps.LastRun();
    EXPECT_TRUE(r.cancelled);
    ASSERT_EQ(r.runs.size(), 1u);
    EXPECT_EQ(r.runs[0].name, "BOM");
    EXPECT_EQ(b.rec.events.back(), "cancelled");
    std::vector<std::string> files;
    for (const auto& f : fs::directory_iterator(b.root / "test_result/key")) files.push_back(f.path().filename());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].starts_with("gn_BOM_256_")) << files[0];
    EXPECT_FALSE(b.steps.StopRequested());

    // A stop while the data are generated: nothing changes, as after the
    // wizard's Cancel.
    const std::string keys = ReadFileBytes(b.root / "test_data/key/RandKeys.txt");
    const auto dataBytes = fs::file_size(b.root / "test_data/key/RandData.txt");
    const std::string summary = b.steps.Summary().keyNum;
    BenchParams next = b.steps.Params();
    next.m_keyNum = 500;
    next.m_dataLen = 64;
    b.rec.onProgress = [&](const ProgressInfo& info) {
        if (info.phase == TestPhase::Generating) b.steps.RequestStop();
    };
    EXPECT_EQ(b.QuietApply(next), 0);
    EXPECT_EQ(b.steps.Params().m_keyNum, p.m_keyNum);
    EXPECT_EQ(b.steps.Summary().keyNum, summary);
    EXPECT_EQ(ReadFileBytes(b.root / "test_data/key/RandKeys.txt"), keys);
    EXPECT_EQ(fs::file_size(b.root / "test_data/key/RandData.txt"), dataBytes);
    for (const auto& f : fs::directory_iterator(b.root / "test_data/key"))
        EXPECT_FALSE(f.path().filename().string().starts_with(".")) << f.path();
    EXPECT_FALSE(b.steps.StopRequested());
}

// Isolated, the memory limit holds what the algorithm itself takes: on
// 100,000 keywords DTM and SOG2 build structures of a few MB and complete
// under 256 MB, whatever the harness holds around them; AC's automaton does
// not fit and is ended, the others run on.
TEST(BenchSession, TheMemoryLimitHoldsWhatTheAlgorithmTakes) {
    Bench b;
    BenchParams p = b.steps.Params();
    p.m_keyNum = 100000;
    p.m_dataLen = 1;
    p.m_algIds = {ALG_AC, ALG_DTM, ALG_SOG2};
    p.m_isolate = true;
    p.m_memLimitMB = 256;
    ASSERT_EQ(b.QuietApply(p), 1);
    EXPECT_EQ(b.Quiet(&CBenchSession::RunTest), -1);  // not every algorithm finished
    const RunRecord& r = b.steps.LastRun();
    ASSERT_EQ(r.runs.size(), 3u);
    EXPECT_EQ(r.runs[0].name, "AC");
    EXPECT_EQ(r.runs[0].state, "out of memory above 256 MB");
    for (int k : {1, 2}) {
        EXPECT_EQ(r.runs[k].state, "") << r.runs[k].name;
        EXPECT_GT(r.runs[k].matchCount, 0) << r.runs[k].name;
        EXPECT_LT(r.runs[k].measuredMB, 256) << r.runs[k].name;
        // SOG2's child checked its reports with the reference DTM's compiled.
        EXPECT_TRUE(r.runs[k].checked && r.runs[k].FailedPasses() == 0) << r.runs[k].name;
    }
}

TEST(BenchSession, FilesThatCannotBeOpenedStopBeforeAnything) {
    Bench b;
    BenchParams p = b.steps.Params();
    p.m_bRandom = false;
    p.m_algIds = {ALG_BF};
    ASSERT_EQ(b.QuietApply(p), 1);  // the wizard would refuse; the steps do not check
    b.rec.events.clear();
    EXPECT_EQ(b.steps.RunTest(), -1);
    const std::string keys = b.root / "test_data/key/1_keys.txt";
    const std::string data = b.root / "test_data/key/1_data.txt";
    // Each refusal goes on with the path and the cause.
    EXPECT_EQ(b.rec.events, (std::vector<std::string>{"message 无法打开关键词文件：" + keys + "\n" + keys +
                                                      ": No such file or directory"}));
    WriteFileBytes(keys, "0\t1\ta\n");
    b.rec.events.clear();
    EXPECT_EQ(b.steps.RunTest(), -1);
    EXPECT_EQ(b.rec.events, (std::vector<std::string>{"message 无法打开数据文件：" + data + "\n" + data +
                                                      ": No such file or directory"}));

    // Reading a device or a FIFO would never end, or block: refused.
    p.m_dataFile = "/dev/zero";
    ASSERT_EQ(b.QuietApply(p), 1);
    b.rec.events.clear();
    EXPECT_EQ(b.steps.RunTest(), -1);
    EXPECT_EQ(b.rec.events, (std::vector<std::string>{"message 无法打开数据文件：/dev/zero\n/dev/zero: a character "
                                                      "device, not a regular file"}));

    // A keyword file the reader would misread: refused with the record.
    WriteFileBytes(data, "abcd");
    p.m_dataFile = data;
    ASSERT_EQ(b.QuietApply(p), 1);
    WriteFileBytes(keys, "1\t4abcd\n2\t5\tbcdef\n");
    b.rec.events.clear();
    EXPECT_EQ(b.steps.RunTest(), -1);
    EXPECT_EQ(b.rec.events, (std::vector<std::string>{"message 无效的关键词文件！\n" + keys +
                                                      ": record 1 at byte offset 2: the length '4abcd\\n2' is not a "
                                                      "decimal number"}));
    EXPECT_EQ(b.steps.LastRun().error, b.rec.events[0].substr(8));
}

TEST(BenchSession, GenerationFailureLeavesConfigAndSummary) {
    Bench b;
    WriteFileBytes(b.root / "config/gb.txt", "");  // a table without characters
    const std::string before = b.Ini();
    EXPECT_EQ(b.QuietApply(b.steps.Params()), -1);
    EXPECT_EQ(b.rec.events, (std::vector<std::string>{"progress 正在生成配置，请稍候...",
                                                      "message Build Pattern File Error!\n" + (b.root / "config/gb.txt") +
                                                          ": the character table holds no two-byte character",
                                                      "close"}));
    EXPECT_EQ(b.Ini(), before);
    EXPECT_TRUE(b.steps.Summary().keyNum.empty());
    EXPECT_EQ(b.steps.Params().m_randKeyFile, b.root / "test_data/key/RandKeys.txt");  // already taken over

    fs::remove(b.root / "config/gb.txt");
    WriteFileBytes(b.root / "config/gb.txt", "\xB0\xA1\r\n");
    fs::create_directories(b.root / "test_data/key/RandData.txt");  // cannot be created as a file
    b.rec.events.clear();
    BenchParams p = b.steps.Params();
    p.m_keyNum = 5;
    p.m_dataLen = 1;
    EXPECT_EQ(b.QuietApply(p), -1);
    EXPECT_EQ(b.rec.events[1], "message Build Data File Error!\n" + (b.root / "test_data/key/RandData.txt") +
                                   ": Is a directory");
    EXPECT_EQ(b.Ini(), before);

    // Generated in a child beside the pair (SetStopEndsWork): the same
    // messages, naming the files the user knows, whether the pair or the
    // files beside it cannot be written; nothing is left beside the pair.
    b.steps.SetStopEndsWork(true);
    for (const char* blocked : {"RandData.txt", ".RandData.txt.next"}) {
        fs::remove_all(b.root / "test_data/key");
        fs::create_directories(b.root / (std::string("test_data/key/") + blocked));
        b.rec.events.clear();
        EXPECT_EQ(b.QuietApply(p), -1);
        ASSERT_GE(b.rec.events.size(), 2u);
        EXPECT_EQ(b.rec.events[1].rfind("message Build Data File Error!\n" + (b.root / "test_data/key/RandData.txt") + ": ", 0),
                  0u)
            << blocked << ": " << b.rec.events[1];
        EXPECT_EQ(b.rec.events[1].find(".next"), std::string::npos) << b.rec.events[1];
        EXPECT_FALSE(fs::exists(b.root / "test_data/key/.RandKeys.txt.next"));
        EXPECT_EQ(b.Ini(), before);
    }
}

TEST(BenchSession, WizardRules) {
    TempRoot root;
    BenchParams p;
    struct Case {
        int keyNum, lenMin, lenMax, dataLen;
        const char* want;
    } cases[] = {
        {300000, 4, 4, 1, ""},
        {300001, 4, 100, 32, "关键词规模无效！请填 1 到 300000。"},
        {0, 3, 2, 0, "关键词规模无效！请填 1 到 300000。"},  // only the first fault is reported
        {1, 3, 100, 32, "关键词长度范围无效！请填 4 到 536870911，且最长不短于最短。"},
        {1, 5, 4, 32, "关键词长度范围无效！请填 4 到 536870911，且最长不短于最短。"},
        {1, 4, 100, 0, "数据长度无效！请填 1 到 2147483647 MB。"},
    };
    p.m_freqRatio = 0;  // the high-frequency range is another case's
    for (const Case& c : cases) {
        p.m_keyNum = c.keyNum;
        p.m_keyLenMin = c.lenMin;
        p.m_keyLenMax = c.lenMax;
        p.m_dataLen = c.dataLen;
        EXPECT_EQ(ValidateSettings(p), c.want) << c.keyNum << " " << c.lenMin << " " << c.lenMax;
    }
    p.m_bRandom = false;  // generation fields are not looked at
    // The wizard's text, then the path and the cause on a line of its own.
    EXPECT_EQ(ValidateSettings(p), "无效的关键词文件！\n" + p.m_keyFile + ": No such file or directory");
    WriteFileBytes(p.m_keyFile, "0\tfour\tabcd\n");
    EXPECT_EQ(ValidateSettings(p), "无效的关键词文件！\n" + p.m_keyFile +
                                       ": record 1 at byte offset 2: the length 'four' is not a decimal number");
    // No keyword, or no data: figures of nothing are refused with the path.
    WriteFileBytes(p.m_keyFile, "");
    EXPECT_EQ(ValidateSettings(p), "无效的关键词文件！\n" + p.m_keyFile + ": holds no keyword");
    WriteFileBytes(p.m_keyFile, "0\t4\tabcd\n");
    EXPECT_EQ(ValidateSettings(p), "无效的数据文件！\n" + p.m_dataFile + ": No such file or directory");
    fs::create_directories(p.m_dataFile);
    EXPECT_EQ(ValidateSettings(p), "无效的数据文件！\n" + p.m_dataFile + ": a folder, not a file");
    fs::remove(p.m_dataFile);
    WriteFileBytes(p.m_dataFile, "");
    EXPECT_EQ(ValidateSettings(p), "无效的数据文件！\n" + p.m_dataFile + ": is empty: there is nothing to scan");
    WriteFileBytes(p.m_dataFile, "x");
    EXPECT_EQ(ValidateSettings(p), "");

    EXPECT_EQ(ValidateSelection({}), "请至少选择一种算法！");
    EXPECT_EQ(ValidateSelection({ALG_BF}), "");
    EXPECT_EQ(WizardSelection({3, 20, 0, 1}), (std::vector<AlgorithmId>{0, 20, 3}));
    EXPECT_EQ(RunningOrder({1, 3, 15, 4, 3, 99, -1}), (std::vector<AlgorithmId>{4, 3, 1, 15}));
    EXPECT_EQ(DefaultSelection(), WizardOrder());
    EXPECT_EQ(FormatMessage("算法扫描错误：%s", "BF"), "算法扫描错误：BF");
}

}  // namespace
