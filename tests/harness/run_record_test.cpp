/*
 * Checks how passes become figures and how figures become text. MakeAlgorithmRun turns the
 * nanosecond times of one algorithm into its median, spread and interval. RankRuns then works on
 * the whole list, because ranks, relative speeds and ratios to the reference engine depend on the
 * other runs, and it has to be called again when the list changes. Sample sets its figures by
 * hand, so the row, table and CSV tests depend on formatting alone, while Timed goes through
 * MakeAlgorithmRun for the tests of intervals and ranks.
 */
#include "harness/run_record.h"

#include <gtest/gtest.h>

#include <cmath>

#include "harness/benchmark.h"

namespace {

RunRecord Sample() {
    RunRecord r;
    // The comma in this path and the quotes in the next make the CSV writer quote both fields and
    // double the inner quotes.
    r.keyFile = "/r/keys, one.txt";
    r.dataFile = "/r/d\"ata\".txt";
    AlgorithmRun bom;
    bom.id = 4;
    bom.name = "BOM";
    bom.initTime = 0.012;
    // speed differs from medianMBs below (812.5 against 800), so text that shows one in place of
    // the other fails the tests.
    bom.speed = 812.5;
    bom.memoryBytes = 3 * 1048576;
    bom.memoryMB = 3.0;
    bom.matchCount = 212;
    bom.bytesScanned = 33554432;
    bom.scanTimesMs = {40, 39.99999999};
    bom.scanNs = {40123456, 39876543};
    bom.medianMBs = 800.0;
    bom.minMBs = 797.5;
    bom.maxMBs = 802.5;
    bom.rsdPct = 0.437;
    bom.rank = 1;
    bom.relativeSpeed = 1.0;
    bom.measuredMB = 3.25;
    bom.medianCiLo = 797.5;
    bom.medianCiHi = 802.5;
    bom.checked = true;
    bom.checkedPasses = 2;
    bom.failedChecks = {{1, {3, 1, 0}}};
    bom.worst = {3, 1, 0};
    AlgorithmRun bf;
    bf.id = 3;
    bf.name = "BF";
    bf.initTime = 0;
    bf.speed = 1000.0;
    bf.memoryBytes = 1;
    // One byte is about 0.00000095 MB, which prints as 0.000.
    bf.memoryMB = 1.0 / 1048576;
    bf.matchCount = 7;
    r.runs = {bom, bf};
    return r;
}

TEST(RunRecord, RowsUseTheListFormatting) {
    const auto row = FormatRow(Sample().runs[0]);
    EXPECT_EQ(row[0], "BOM");
    EXPECT_EQ(row[1], "0.012");
    EXPECT_EQ(row[2], "812.500");
    EXPECT_EQ(row[3], "3.000");
    EXPECT_EQ(row[4], "212");
}

// A Chinese character takes two columns on screen but three bytes in UTF-8, so padding by bytes
// would shift the columns. The first heading is 4 columns wide and the second 13; with two spaces
// between them they end at column 19, as does 0.012 in the row below.
TEST(RunRecord, TableLinesUpByDisplayWidth) {
    EXPECT_EQ(FormatResultTable(Sample()),
              "算法  预处理时间(s)  匹配速度(MB/s)  内存用量(MB)  匹配次数\n"
              "BOM           0.012         812.500         3.000       212\n"
              "BF            0.000        1000.000         0.000         7\n");
    // The command line's sixth column: the worst pass, or "off".
    // Then the median's interval, "-" without one (no reference engine ran:
    // no ratio column).
    EXPECT_EQ(FormatResultTable(Sample(), true),
              "算法  预处理时间(s)  匹配速度(MB/s)  内存用量(MB)  匹配次数   校验     95% CI MB/s\n"
              "BOM           0.012         812.500         3.000       212  -3/+1  [797.5, 802.5]\n"
              "BF            0.000        1000.000         0.000         7    off               -\n");
}

TEST(RunRecord, Csv) {
    RunRecord record = Sample();
    AlgorithmRun ac;
    ac.id = 7;
    ac.name = "AC";
    ac.state = "out of memory above 256 MB";
    ac.childFailed = true;
    record.runs.push_back(ac);
    // Lists are joined with semicolons so that each stays one CSV field. Intervals that do not
    // exist are left blank, while an unknown memory measurement is written as a word.
    EXPECT_EQ(RunCsv(record),
              "algorithm,init_time_s,speed_mb_s,memory_mb,matches,scan_times_ms,bytes_scanned,key_file,data_file,"
              "scan_ns,median_mb_s,min_mb_s,max_mb_s,rsd_pct,rank,relative_speed,measured_mb,state,verification,"
              "missing,extra,misordered,median_ci_lo_mb_s,median_ci_hi_mb_s,ratio_ci_lo,ratio_ci_hi,outlier_passes\n"
              "BOM,0.012,812.500,3.000,212,40;40,33554432,\"/r/keys, one.txt\",\"/r/d\"\"ata\"\".txt\","
              "40123456;39876543,800.000,797.500,802.500,0.437,1,1.0000,3.250,,failed,3,1,0,797.5000,802.5000,,,0\n"
              "BF,0.000,1000.000,0.000,7,,0,\"/r/keys, one.txt\",\"/r/d\"\"ata\"\".txt\",,0.000,0.000,0.000,0.000,0,"
              "0.0000,unknown,,off,0,0,0,,,,,0\n"
              "AC,0.000,0.000,0.000,0,,0,\"/r/keys, one.txt\",\"/r/d\"\"ata\"\".txt\",,0.000,0.000,0.000,0.000,0,"
              "0.0000,unknown,out of memory above 256 MB,off,0,0,0,,,,,0\n");
    // An unfinished row shows its state and no figures.
    EXPECT_EQ(FormatRow(ac), (std::array<std::string, 5>{"AC", "out of memory above 256 MB", "-", "-", "-"}));
    // AC counts in both figures: its state is set, and childFailed marks it as a child failure.
    EXPECT_EQ(record.Unfinished(), 1);
    EXPECT_EQ(record.ChildFailures(), 1);
    const RunRecord s = Sample();
    EXPECT_EQ(s.BarNames(), (std::vector<std::string>{"BOM", "BF"}));
    // The bars show speed and not the median, hence 812.5 for BOM.
    EXPECT_EQ(s.SpeedValues(), (std::vector<double>{812.5, 1000.0}));
}

TEST(RunRecord, StatisticsComeFromTheNanosecondTimes) {
    AlgorithmEntry e;
    e.name = "X";
    e.bytesScanned = 1048576;
    e.scanTimes = {0.001, 0.002, 0.004, 0.001};
    e.scanNs = {1000000, 2000000, 4000000, 1000000};  // 1000, 500, 250, 1000 MB/s
    AlgorithmRun r = MakeAlgorithmRun(e);
    EXPECT_EQ(r.scanNs, e.scanNs);
    // The median is taken over the speeds: sorted they are 250, 500, 1000 and 1000, and the middle
    // two average 750. The median time of 1.5 ms would give about 667 instead.
    EXPECT_DOUBLE_EQ(r.medianMBs, 750.0);
    EXPECT_DOUBLE_EQ(r.minMBs, 250.0);
    EXPECT_DOUBLE_EQ(r.maxMBs, 1000.0);
    EXPECT_NEAR(r.rsdPct, 100.0 * std::sqrt(2.0) / 2.0, 1e-9);  // sample deviation 1.414 ms over a mean of 2 ms
    // scanTimes still holds its four old values here, so the figures that follow can come only
    // from scanNs.
    e.scanNs = {3000000};
    r = MakeAlgorithmRun(e);
    EXPECT_DOUBLE_EQ(r.medianMBs, 1000.0 / 3);
    // With one pass the sample deviation would divide by zero; the spread is reported as 0 and not
    // as NaN.
    EXPECT_EQ(r.rsdPct, 0.0);
    e.scanNs.clear();
    r = MakeAlgorithmRun(e);
    EXPECT_EQ(r.medianMBs, 0.0);
    EXPECT_EQ(r.maxMBs, 0.0);
}

// An algorithm's passes at the given nanosecond times over 1 MB.
AlgorithmRun Timed(AlgorithmId id, const std::string& name, std::vector<long long> ns) {
    AlgorithmEntry e;
    e.id = id;
    e.name = name;
    e.bytesScanned = 1048576;
    e.scanNs = std::move(ns);
    // The loop reads e.scanNs because ns has been moved from by now.
    for (long long t : e.scanNs) e.scanTimes.push_back(static_cast<double>(t) * 1e-9);
    return MakeAlgorithmRun(e);
}

TEST(RunRecord, IntervalsAreOrderedReproducibleAndNeedTwoPasses) {
    // 1000 MB/s give or take, and one wild pass.
    const std::vector<long long> ns = {1000000, 1010000, 990000, 1020000, 980000, 1005000, 995000, 4000000};
    const AlgorithmRun a = Timed(ALG_BOM, "BOM", ns);
    // This stops the test if there is no interval, as the comparisons below would then mean
    // nothing.
    ASSERT_TRUE(a.HasMedianCi());
    EXPECT_LE(a.medianCiLo, a.medianMBs);
    EXPECT_LE(a.medianMBs, a.medianCiHi);
    EXPECT_LT(a.medianCiLo, a.medianCiHi);
    // The pass of 4 ms runs at 250 MB/s against about 1000 for the others. It is counted as an
    // outlier but stays among the passes, and the median barely moves.
    EXPECT_EQ(a.outlierPasses, 1);
    // The same passes give the same interval: a file is reproducible from them.
    const AlgorithmRun again = Timed(ALG_BOM, "BOM", ns);
    EXPECT_EQ(again.medianCiLo, a.medianCiLo);
    EXPECT_EQ(again.medianCiHi, a.medianCiHi);
    // One pass, or none: no interval, nothing flagged.
    for (const std::vector<long long>& few : {std::vector<long long>{1000000}, std::vector<long long>{}}) {
        const AlgorithmRun r = Timed(ALG_BOM, "BOM", few);
        // stats::MedianInterval returns a single pass as its own interval, yet a record with one
        // pass must not claim to have one.
        EXPECT_FALSE(r.HasMedianCi());
        EXPECT_EQ(r.outlierPasses, 0);
    }
}

TEST(RunRecord, RatioIntervalAgainstTheReferenceEngine) {
    std::vector<AlgorithmRun> runs = {Timed(ALG_BOM, "BOM", {2000000, 2100000, 1900000, 2050000}),
                                      Timed(ALG_HYPERSCAN, "Hyperscan", {1000000, 1050000, 950000, 1020000}),
                                      Timed(ALG_WM, "WM", {3000000})};
    RankRuns(runs);
    // BOM takes twice as long: its ratio lies around 0.5.
    ASSERT_TRUE(runs[0].HasRatioCi());
    EXPECT_LT(runs[0].ratioCiLo, 0.5);
    EXPECT_GT(runs[0].ratioCiHi, 0.45);
    // The fastest BOM pass over the slowest Hyperscan pass is 526.3 / 952.4, about 0.55, so these
    // passes leave no room for a ratio of 0.6.
    EXPECT_LT(runs[0].ratioCiHi, 0.6);
    EXPECT_FALSE(runs[1].HasRatioCi());  // the reference against itself
    EXPECT_FALSE(runs[2].HasRatioCi());  // one pass
    // Without the reference no ratio is given.
    runs.erase(runs.begin() + 1);
    RankRuns(runs);
    // The first ranking gave this run an interval, so RankRuns has to clear it and not merely skip
    // the calculation.
    EXPECT_FALSE(runs[0].HasRatioCi());
}

TEST(RunRecord, RankUncertainWhenNeighboursOverlap) {
    RunRecord record;
    record.runs = {Timed(ALG_BOM, "BOM", {1000000, 1200000, 900000, 1100000, 1050000}),
                   Timed(ALG_WM, "WM", {1020000, 1150000, 950000, 1080000, 1000000}),
                   Timed(ALG_AC, "AC", {5000000, 5100000, 4900000, 5050000, 4950000})};
    // The ranks do not follow the list: the medians are about 980 MB/s for WM, 952 for BOM and 200
    // for AC, so WM comes first.
    RankRuns(record.runs);
    const std::vector<std::string> lines = RankUncertainties(record);
    ASSERT_EQ(lines.size(), 1u);  // BOM and WM overlap, AC is clearly last
    EXPECT_EQ(lines[0].rfind("rank uncertain: ", 0), 0u);
    EXPECT_NE(lines[0].find("BOM"), std::string::npos);
    EXPECT_NE(lines[0].find("WM"), std::string::npos);
    EXPECT_EQ(lines[0].find("AC"), std::string::npos);
    // With the reference in the run the command line's table gains its ratio column.
    record.runs.push_back(Timed(ALG_HYPERSCAN, "Hyperscan", {500000, 510000, 490000}));
    RankRuns(record.runs);
    // The line break in the searched text shows that the ratio is the last column of the heading.
    EXPECT_NE(FormatResultTable(record, true).find("95% CI / Hyperscan\n"), std::string::npos);
}

TEST(RunRecord, RanksByMedianSpeed) {
    std::vector<AlgorithmRun> runs(4);
    const double medians[] = {100, 0, 400, 100};
    // The medians are set directly, without passes, so the ranking is tested apart from the
    // statistics.
    for (size_t k = 0; k < runs.size(); ++k) runs[k].medianMBs = medians[k];
    RankRuns(runs);
    EXPECT_EQ(runs[0].rank, 2);
    EXPECT_EQ(runs[1].rank, 0);  // no timed pass
    EXPECT_EQ(runs[2].rank, 1);
    EXPECT_EQ(runs[3].rank, 3);  // a tie keeps the running order
    EXPECT_DOUBLE_EQ(runs[0].relativeSpeed, 0.25);
    EXPECT_EQ(runs[1].relativeSpeed, 0.0);
    EXPECT_DOUBLE_EQ(runs[2].relativeSpeed, 1.0);
    // A whole-text matcher rejects a text in nanoseconds: it is neither
    // ranked nor the yardstick of the others, nor set against the reference.
    runs.push_back(Timed(ALG_URLMATCH, "UrlMatch", {120, 130, 125}));
    runs.push_back(Timed(ALG_HYPERSCAN, "Hyperscan", {500000, 510000, 490000}));
    RankRuns(runs);
    // 125 ns over 1 MB would count as 8,000,000 MB/s, and as the yardstick it would push every
    // other relative speed close to 0.
    EXPECT_EQ(runs[4].rank, 0);
    EXPECT_EQ(runs[4].relativeSpeed, 0.0);
    // This run has three passes and the reference is in the list, so it is the kind of algorithm
    // that rules out a ratio here, not a lack of data.
    EXPECT_FALSE(runs[4].HasRatioCi());
    // At a median of 2000 MB/s Hyperscan now leads the run that held rank 1 with 400.
    EXPECT_EQ(runs[5].rank, 1);
    EXPECT_DOUBLE_EQ(runs[5].relativeSpeed, 1.0);
}

}  // namespace
