// What the progress window and the list's state line say.
#include <gtest/gtest.h>

#include "ui/progress_logic.h"

namespace {

ProgressInfo Info(TestPhase phase, double done, double total, int k = 2, int n = 11) {
    ProgressInfo p;
    p.phase = phase;
    p.algorithm = "BF";
    p.algorithmIndex = k;
    p.algorithmCount = n;
    p.bytesDone = done;
    p.bytesTotal = total;
    return p;
}

TEST(ProgressWindow, BarAlgorithmAndTime) {
    struct Case {
        ProgressInfo info;
        int permille;
        const char* bar;
    } cases[] = {
        {Info(TestPhase::Scanning, 1, 100), 10, "1%"},
        {Info(TestPhase::Scanning, 42.57, 100), 425, "42%"},
        {Info(TestPhase::Scanning, 100, 100), 1000, "100%"},
        {Info(TestPhase::Scanning, 130, 100), 1000, "100%"},  // a file that grew meanwhile
        {Info(TestPhase::Scanning, 0, 0), -1, ""},            // nothing to measure: busy
        {Info(TestPhase::Initialising, 0, 0), -1, ""},
        {ProgressInfo(), -1, ""},
    };
    for (const Case& c : cases) {
        const ProgressView v = ViewProgress(c.info, 0, 0);
        EXPECT_EQ(v.permille, c.permille) << c.bar;
        EXPECT_EQ(v.barText, c.bar);
        EXPECT_FALSE(v.estimated);
    }
    EXPECT_EQ(ProgressAlgorithmText(Info(TestPhase::Scanning, 0, 0, 3, 11)), "第 3 / 11 个算法");
    EXPECT_EQ(ProgressAlgorithmText(ProgressInfo()), "");  // generating data: no algorithm yet
    EXPECT_EQ(ProgressElapsedText(65.9), "已用时间 01:05");
}

// The bar moves in every phase: busy where nothing is measured, the share
// where it is known, and between two reports of a long pass the share
// estimated from the speed on the first bytes (or the speed the scan has
// shown), until the estimate runs out.
TEST(ProgressWindow, TheBarMovesInEveryPhase) {
    EXPECT_EQ(ViewProgress(ProgressInfo(), 0, 30).permille, -1);                       // generating
    EXPECT_EQ(ViewProgress(Info(TestPhase::Initialising, 0, 0), 0, 30).permille, -1);  // an Init, COM's training
    // One pass over 32 MB at 0.08 MB/s, nothing reported for minutes.
    ProgressInfo bf = Info(TestPhase::Scanning, 0, 32 << 20);
    EXPECT_EQ(ViewProgress(bf, 0, 30).permille, -1);  // no speed yet
    bf.estimateBytesPerSec = 0.08 * 1048576;
    const ProgressView early = ViewProgress(bf, 0, 20), later = ViewProgress(bf, 0, 200);
    EXPECT_TRUE(early.estimated);
    EXPECT_EQ(early.permille, 50);  // 1.6 MB of 32
    EXPECT_EQ(early.barText, "约 5%");
    EXPECT_EQ(early.remaining, "预计还需 06:20");
    EXPECT_EQ(later.permille, 500);
    EXPECT_EQ(later.barText, "约 50%");
    EXPECT_EQ(ViewProgress(bf, 0, 500).permille, -1);  // past the estimate: busy until the pass reports
    // Reports known: the share itself, then moving on at the speed shown.
    ProgressInfo perf = Info(TestPhase::Scanning, 40, 100);
    EXPECT_EQ(ViewProgress(perf, 0, 0).barText, "40%");
    EXPECT_FALSE(ViewProgress(perf, 0, 0).estimated);
    const ProgressView on = ViewProgress(perf, 4, 1);  // 10 bytes a second
    EXPECT_EQ(on.permille, 500);
    EXPECT_EQ(on.remaining, "预计还需 00:05");
}

TEST(ProgressWindow, ListStateSaysHowTheTestEnded) {
    RunRecord r;
    EXPECT_EQ(ListStateText(r), "");  // nothing could start: the line stays as it was
    r.planned = 3;
    r.runs.resize(3);
    r.completed = true;
    EXPECT_EQ(ListStateText(r), "测试完成：3 个算法");
    r.completed = false;
    r.cancelled = true;
    r.runs.resize(1);
    EXPECT_EQ(ListStateText(r), "测试已取消：完成 1 / 3 个算法，其结果与结果文件已保留");
    r.cancelled = false;
    r.error = "算法初始化错误：DatBOM";
    EXPECT_EQ(ListStateText(r), "测试因错误停止：完成 1 / 3 个算法");
}

// An isolated algorithm that crashed, timed out or ran out of memory has a
// row with its state but no result: the line never calls such a test
// complete, and counts those rows apart however the test ended.
TEST(ProgressWindow, ListStateCountsUnfinishedAlgorithms) {
    RunRecord r;
    r.planned = 3;
    r.runs.resize(3);
    r.runs[1].state = "out of memory above 64 MB";
    r.runs[1].childFailed = true;
    r.completed = true;
    EXPECT_EQ(ListStateText(r), "测试结束：完成 2 / 3 个算法，1 个未完成");
    r.runs[0].state = "crashed: SIGSEGV";
    r.runs[2].state = "timed out after 60 s";
    EXPECT_EQ(ListStateText(r), "测试结束：完成 0 / 3 个算法，3 个未完成");
    r.completed = false;
    r.cancelled = true;
    r.runs.resize(2);
    EXPECT_EQ(ListStateText(r), "测试已取消：完成 0 / 3 个算法，其结果与结果文件已保留，2 个未完成");
    r.cancelled = false;
    r.error = "算法扫描错误：BF";
    r.runs[0].state.clear();
    EXPECT_EQ(ListStateText(r), "测试因错误停止：完成 1 / 3 个算法，1 个未完成");
}

}  // namespace
