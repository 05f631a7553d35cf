/*
 * Tests charts exported as SVG at three levels: the text made from a run record, the file written
 * from it, and the command line that measures and writes the charts itself. The checks search the
 * SVG for sizes, titles, names and the bar colour, so they don't depend on its full layout.
 * TwoRuns supplies fixed figures for the first two levels, while the command line test uses real
 * measurements and can check only titles and order.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>

#include "ui/chart_export_logic.h"
#include "util/drive_paths.h"

namespace {

// A finished run of two algorithms with very different speeds. BF's memory is 0, a known figure,
// unlike the -1 used further down for an unknown one.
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

    // The third chart: the memory chart's frame, the measured figures; an
    // unknown figure draws no bar.
    RunRecord m = r;
    m.runs[0].measuredMB = 40.0;
    // The unknown figure takes away only the bar: the name BF must still be on the chart.
    m.runs[1].measuredMB = -1.0;
    const std::string measured = RunChartSvg(m, ChartKind::MeasuredMemory);
    EXPECT_NE(measured.find("width=\"277\" height=\"148\""), std::string::npos);
    EXPECT_NE(measured.find(">(MB, measured)</text>"), std::string::npos);
    EXPECT_NE(measured.find(">50</text>"), std::string::npos);  // 40 on five steps of 10
    EXPECT_NE(measured.find(">BF</text>"), std::string::npos);

    const std::string big = RunChartSvg(r, ChartKind::Speed, 600, 300);
    EXPECT_NE(big.find("width=\"600\" height=\"300\""), std::string::npos);
}

TEST(ChartExport, StoppedRunLeavesTheChartsEmpty) {
    RunRecord r = TwoRuns();
    // Both runs and their figures stay in the record, so this flag alone must keep the names and
    // bars out. The title is still drawn.
    r.completed = false;
    const std::string svg = RunChartSvg(r, ChartKind::Speed);
    EXPECT_EQ(svg.find(">BOM</text>"), std::string::npos);
    EXPECT_EQ(svg.find("#00ffff"), std::string::npos);
    EXPECT_NE(svg.find(">(MB/s)</text>"), std::string::npos);
}

TEST(ChartExport, WritesTheFile) {
    const std::string path = ::testing::TempDir() + "velmark_chart_test.svg";
    // The result is 1 when the file was written and -1 when it was not.
    ASSERT_EQ(WriteRunChartSvg(TwoRuns(), ChartKind::Memory, path), 1);
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), RunChartSvg(TwoRuns(), ChartKind::Memory));
    std::remove(path.c_str());
    EXPECT_EQ(WriteRunChartSvg(TwoRuns(), ChartKind::Memory, "/nonexistent-dir/x.svg"), -1);
}

// A file that cannot be opened gives an empty string, so the searches on it then fail instead of
// this function.
std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ChartExport, CommandLineWritesTheCharts) {
    const std::filesystem::path root = std::filesystem::path(::testing::TempDir()) / "velmark_cli_charts";
    // Charts left by an earlier run would let the test pass without anything being written.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    const std::string speed = (root / "speed.svg").string(), mem = (root / "mem.svg").string();
    const std::string measured = (root / "measured.svg").string();
    std::vector<std::string> args = {"velmark-cli", "--root", root.string(), "--algs", "BF,BOM",
                                     "--key-num", "20", "--data-len", "1",
                                     "--chart-speed", speed, "--chart-memory", mem, "--chart-measured", measured};
    std::vector<char*> argv;
    // The pointers go into the strings of args, which must outlive the call and stay unchanged
    // while argv is used.
    for (std::string& a : args) argv.push_back(a.data());
    CliHooks hooks = ChartCliHooks();
    EXPECT_EQ(CliMain(static_cast<int>(argv.size()), argv.data(), &hooks), 0);
    SetDriveRoot("");

    for (const std::string& path : {speed, mem, measured}) {
        const std::string svg = Slurp(path);
        // Wizard order: BOM before BF.
        const size_t bom = svg.find(">BOM</text>"), bf = svg.find(">BF</text>");
        ASSERT_NE(bom, std::string::npos) << path;
        ASSERT_NE(bf, std::string::npos) << path;
        // The arguments name BF first, so this order cannot come from them.
        EXPECT_LT(bom, bf);
    }
    EXPECT_NE(Slurp(speed).find(">(MB/s)</text>"), std::string::npos);
    EXPECT_NE(Slurp(mem).find(">(MB)</text>"), std::string::npos);
    EXPECT_NE(Slurp(measured).find(">(MB, measured)</text>"), std::string::npos);

    // A chart file that cannot be written fails the command.
    args[10] = (root / "missing" / "speed.svg").string();
    // Giving args[10], the speed chart's path, a new value may have moved its buffer, so the old
    // pointers must go.
    argv.clear();
    for (std::string& a : args) argv.push_back(a.data());
    EXPECT_EQ(CliMain(static_cast<int>(argv.size()), argv.data(), &hooks), 1);
    SetDriveRoot("");
    std::filesystem::remove_all(root);
}

}  // namespace
