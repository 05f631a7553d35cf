#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "ui/chart_export_logic.h"

namespace {

RunRecord TwoRuns() {
    RunRecord r;
    AlgorithmRun bom;
    bom.name = "BOM";
    bom.speed = 333.5;
    bom.memoryMB = 0.718;
    AlgorithmRun bf;
    bf.name = "BF";
    bf.speed = 1.6;
    bf.memoryMB = 0.0;
    r.runs = {bom, bf};
    r.completed = true;
    return r;
}

TEST(ChartExport, CompletedRunDrawsBothCharts) {
    const RunRecord r = TwoRuns();
    const std::string speed = RunChartSvg(r, ChartKind::Speed);
    EXPECT_NE(speed.find("width=\"281\" height=\"151\""), std::string::npos);
    EXPECT_NE(speed.find(">(MB/s)</text>"), std::string::npos);
    EXPECT_NE(speed.find(">BOM</text>"), std::string::npos);
    EXPECT_NE(speed.find(">BF</text>"), std::string::npos);
    EXPECT_NE(speed.find(">400</text>"), std::string::npos);  // 1.2 x 333.5, whole numbers
    EXPECT_NE(speed.find("#00ffff"), std::string::npos);

    const std::string mem = RunChartSvg(r, ChartKind::Memory);
    EXPECT_NE(mem.find("width=\"277\" height=\"148\""), std::string::npos);
    EXPECT_NE(mem.find(">(MB)</text>"), std::string::npos);

    const std::string big = RunChartSvg(r, ChartKind::Speed, 600, 300);
    EXPECT_NE(big.find("width=\"600\" height=\"300\""), std::string::npos);
}

TEST(ChartExport, StoppedRunLeavesTheChartsEmpty) {
    RunRecord r = TwoRuns();
    r.completed = false;
    const std::string svg = RunChartSvg(r, ChartKind::Speed);
    EXPECT_EQ(svg.find(">BOM</text>"), std::string::npos);
    EXPECT_EQ(svg.find("#00ffff"), std::string::npos);
    EXPECT_NE(svg.find(">(MB/s)</text>"), std::string::npos);
}

TEST(ChartExport, WritesTheFile) {
    const std::string path = ::testing::TempDir() + "velmark_chart_test.svg";
    ASSERT_EQ(WriteRunChartSvg(TwoRuns(), ChartKind::Memory, path), 1);
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), RunChartSvg(TwoRuns(), ChartKind::Memory));
    std::remove(path.c_str());
    EXPECT_EQ(WriteRunChartSvg(TwoRuns(), ChartKind::Memory, "/nonexistent-dir/x.svg"), -1);
}

}  // namespace
