// Reading an experiment: the fastest exact algorithm of each cell, a suite's
// ranking by geometric mean against the reference engine, growth exponents,
// and the page with its charts and winner map.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "harness/experiment.h"
#include "harness/experiment_report.h"

namespace {

std::string Result(const std::string& name, double median, const std::string& state = "",
                   const std::string& check = "ok", double initS = 0.01, double memoryMB = 1) {
    return R"({"algorithm": ")" + name + R"(", "median_mb_s": )" + std::to_string(median) +
           R"(, "min_mb_s": )" + std::to_string(median * 0.9) + R"(, "max_mb_s": )" + std::to_string(median * 1.1) +
           R"(, "init_time_s": )" + std::to_string(initS) + R"(, "memory_mb": )" + std::to_string(memoryMB) +
           R"(, "state": ")" + state + R"(", "verification": {"status": ")" + check + R"("}})";
}

std::string CellText(int keys, int alphabet, const std::string& results) {
    const std::string name = "key-num=" + std::to_string(keys) + " alphabet=" + std::to_string(alphabet);
    return R"({"name": ")" + name + R"(", "params": {"key-num": ")" + std::to_string(keys) +
           R"(", "alphabet": ")" + std::to_string(alphabet) + R"("}, "run": {"results": [)" + results + "]}}";
}

// A 2 x 2 grid: SOG2 wins on 256 bytes, AC on 4; HashMatch is fastest
// everywhere but reports a subset; BOM failed its check once; SOG2 refused
// one cell. Init grows as n^2 for AC.
std::string GridText() {
    return R"({"experiment": {"kind": "sweep", "name": "grid", "parameters": ["key-num", "alphabet"],
      "reference": "Hyperscan", "exact": ["AC", "BOM", "SOG2", "Hyperscan"]},
     "cells": [)" +
           CellText(100, 256,
                    Result("AC", 200, "", "ok", 0.001) + "," + Result("SOG2", 1000) + "," + Result("BOM", 500) + "," +
                        Result("HashMatch", 5000) + "," + Result("Hyperscan", 800)) +
           "," +
           CellText(100, 4,
                    Result("AC", 300, "", "ok", 0.001) + "," + Result("SOG2", 0, "refused: keys under 4 bytes") + "," +
                        Result("BOM", 900, "", "failed") + "," + Result("HashMatch", 5000) + "," +
                        Result("Hyperscan", 600)) +
           "," +
           CellText(1000, 256,
                    Result("AC", 100, "", "ok", 0.1) + "," + Result("SOG2", 400) + "," + Result("BOM", 200) + "," +
                        Result("HashMatch", 5000) + "," + Result("Hyperscan", 400)) +
           "," +
           CellText(1000, 4,
                    Result("AC", 150, "", "ok", 0.1) + "," + Result("SOG2", 100) + "," + Result("BOM", 50) + "," +
                        Result("HashMatch", 5000) + "," + Result("Hyperscan", 300)) +
           "]}";
}

TEST(Experiment, WinnersRankingAndGrowth) {
    experiment::Experiment e;
    std::string error;
    ASSERT_TRUE(experiment::Parse(GridText(), e, error)) << error;
    ASSERT_EQ(e.cells.size(), 4u);
    const struct {
        size_t cell;
        const char* winner;
        double lead, vsReference;
    } winners[] = {
        {0, "SOG2", 2.0, 1.25},     // HashMatch is no exact matcher; Hyperscan is the reference
        {1, "AC", 0.0, 0.5},        // SOG2 refused, BOM failed its check: AC alone
        {2, "SOG2", 2.0, 1.0},
        {3, "AC", 1.5, 0.5},
    };
    for (const auto& w : winners) {
        const experiment::Winner got = experiment::WinnerOf(e, e.cells[w.cell]);
        EXPECT_EQ(got.algorithm, w.winner) << w.cell;
        EXPECT_NEAR(got.lead, w.lead, 1e-9) << w.cell;
        EXPECT_NEAR(got.vsReference, w.vsReference, 1e-9) << w.cell;
    }
    const std::vector<experiment::Rank> ranks = experiment::Ranking(e);
    const auto find = [&](const std::string& a) {
        for (const auto& r : ranks)
            if (r.algorithm == a) return r;
        return experiment::Rank();
    };
    // SOG2: 1000/800, 400/400, 100/300 over the three cells it served.
    EXPECT_NEAR(find("SOG2").geomean, std::cbrt(1.25 * 1.0 * (1.0 / 3)), 1e-9);
    EXPECT_EQ(find("SOG2").served, 3);
    EXPECT_EQ(find("SOG2").wins, 2);
    EXPECT_EQ(find("AC").wins, 2);
    EXPECT_EQ(find("BOM").served, 3);  // the failed check does not count
    EXPECT_NEAR(find("Hyperscan").geomean, 1.0, 1e-12);
    // Ranked, marked as a subset, and after every algorithm with full lists
    // however fast it is.
    EXPECT_EQ(ranks.front().algorithm, "Hyperscan");
    EXPECT_EQ(ranks[ranks.size() - 1].algorithm, "HashMatch");
    EXPECT_NE(experiment::RankingTable(e).find("(reports a subset)"), std::string::npos);

    EXPECT_NEAR(experiment::GrowthExponent({10, 100, 1000}, {100, 10000, 1000000}), 2.0, 1e-9);
    EXPECT_TRUE(std::isnan(experiment::GrowthExponent({10, 10}, {1, 2})));
}

TEST(Experiment, PageHasChartsGrowthAndWinnerMap) {
    std::string error;
    const std::string html = ExperimentReportHtml(GridText(), error);
    ASSERT_FALSE(html.empty()) << error;
    for (const char* want : {"Median speed against key-num at alphabet 4", "Median speed against alphabet at key-num 100",
                             "AC  Init ~ n^2.00", "winner map", "×2.00", "refused: keys under 4 bytes"})
        EXPECT_NE(html.find(want), std::string::npos) << want;
    EXPECT_EQ(ExperimentReportHtml("{\"cells\": 3}", error), "");
    EXPECT_EQ(error, "not an experiment file (no \"experiment\" and \"cells\")");
}

}  // namespace
