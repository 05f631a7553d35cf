#include "harness/report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"

namespace {

using nlohmann::json;

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A result file's text with the given algorithms: name, median MB/s over
// 1 MiB, two passes each.
std::string Doc(const std::vector<std::pair<std::string, double>>& algs, const std::string& dataSha = "aa") {
    json results = json::array();
    for (const auto& [name, mbs] : algs) {
        const double ns = 1e9 / mbs;  // 1 MiB at mbs
        results.push_back({{"algorithm", name}, {"median_mb_s", mbs}, {"min_mb_s", mbs}, {"max_mb_s", mbs},
                           {"bytes_scanned", 1048576}, {"scan_ns", {ns, ns}}, {"memory_mb", 1.5},
                           {"measured_mb", nullptr}, {"matches", 7}, {"rank", 1}, {"relative_speed", 1.0}});
    }
    return json{{"velmark", {{"version", "1.0"}, {"commit", "unknown"}, {"completed", true}}},
                {"machine", {{"cpu", {{"brand", "Test <CPU> & co"}}}}},
                {"workload", {{"data_file", {{"path", "d"}, {"sha256", dataSha}}}}},
                {"results", results}}
        .dump();
}

TEST(Report, OneRunHasTheTableAndEveryChartOnBothScales) {
    std::string error;
    const std::string page = RunReportHtml({{"this run", Doc({{"AC", 100}, {"BOM", 400}, {"BF", 2}})}}, error);
    ASSERT_FALSE(page.empty()) << error;
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_EQ(page.find("<script"), std::string::npos);  // nothing runs, nothing is fetched
    EXPECT_EQ(page.find("http://"), page.find("http://www.w3.org/2000/svg"));
    EXPECT_NE(page.find("Test &lt;CPU&gt; &amp; co"), std::string::npos);
    EXPECT_EQ(Count(page, "<svg"), 6u);  // speed, memory, passes; linear and log each
    EXPECT_EQ(Count(page, "<circle"), 2u * 3 * 2);  // two passes of three algorithms, on both scales
    EXPECT_EQ(Count(page, "<td class=\"unchecked\">not checked</td>"), 3u);
    // Sorted fastest first in the charts; the table keeps the file's order.
    const size_t bom = page.find(">BOM</text>"), ac = page.find(">AC</text>"), bf = page.find(">BF</text>");
    EXPECT_LT(bom, ac);
    EXPECT_LT(ac, bf);
    EXPECT_LT(page.find("<th>AC</th>"), page.find("<th>BOM</th>"));
    // 2 to 400 MB/s spans more than two decades: the page opens on the log axis.
    EXPECT_NE(page.find("id=\"log-scale\" checked=\"checked\""), std::string::npos);
    EXPECT_NE(page.find(">unknown</text>"), std::string::npos);  // measured memory not known
    const std::string close = RunReportHtml({{"r", Doc({{"AC", 100}, {"BOM", 400}})}}, error);
    EXPECT_NE(close.find("id=\"log-scale\"/>"), std::string::npos);
}

// With a history, each algorithm that ran before on the workload gets a
// small chart: its stored medians, then this run's; the others none.
TEST(Report, HistoryChartsForAlgorithmsThatRanBefore) {
    std::string error;
    ReportHistory history;
    history.source = "/r/velmark.db";
    history.byAlgorithm["AC"] = {{"2026-12-01T10:00:00+00:00", "abc<d>", 90}, {"2026-12-02T10:00:00+00:00", "def", 95}};
    history.byAlgorithm["Gone"] = {{"2026-12-01T10:00:00+00:00", "abc", 5}};
    const std::string doc = Doc({{"AC", 100}, {"BOM", 400}});
    const std::string page = RunReportHtml({{"this run", doc}}, error, &history);
    ASSERT_FALSE(page.empty()) << error;
    EXPECT_EQ(Count(page, "<h2 id=\"history\">"), 1u);
    EXPECT_NE(page.find("/r/velmark.db"), std::string::npos);
    EXPECT_EQ(Count(page, "class=\"chart history\""), 1u);  // AC only: BOM has no past, Gone did not run
    EXPECT_EQ(Count(page, "<circle class=\"then\""), 2u);
    EXPECT_EQ(Count(page, "<circle class=\"now\""), 1u);
    EXPECT_NE(page.find("abc&lt;d&gt;: 90"), std::string::npos);
    // No history, or nothing in it for these algorithms: no section.
    EXPECT_EQ(RunReportHtml({{"this run", doc}}, error).find("id=\"history\""), std::string::npos);
    history.byAlgorithm.erase("AC");
    EXPECT_EQ(RunReportHtml({{"this run", doc}}, error, &history).find("id=\"history\""), std::string::npos);
}

// The verification column reads results[].verification as the command
// line's sixth column does.
TEST(Report, VerificationCells) {
    json doc = json::parse(Doc({{"AC", 100}, {"BOM", 400}, {"BF", 2}, {"WM", 50}}));
    doc["results"][0]["verification"] = {{"status", "ok"}, {"missing", 0}, {"extra", 0}, {"misordered", 0}};
    doc["results"][1]["verification"] = {{"status", "failed"}, {"missing", 3}, {"extra", 1}, {"misordered", 0}};
    doc["results"][2]["verification"] = {{"status", "off"}, {"missing", 0}, {"extra", 0}, {"misordered", 0}};
    doc["results"][3]["verification"] = {{"status", "failed"}, {"missing", 0}, {"extra", 0}, {"misordered", 2}};
    std::string error;
    const std::string page = RunReportHtml({{"r", doc.dump()}}, error);
    ASSERT_FALSE(page.empty()) << error;
    EXPECT_EQ(Count(page, "<td class=\"ok\">ok</td>"), 1u);
    EXPECT_EQ(Count(page, "<td class=\"failed\">-3/+1</td>"), 1u);
    EXPECT_EQ(Count(page, "<td class=\"failed\">~2</td>"), 1u);
    EXPECT_EQ(Count(page, "<td class=\"unchecked\">not checked</td>"), 1u);
}

TEST(Report, SeveralRunsSideBySideWithTheRatio) {
    std::string error;
    const std::vector<ReportRun> runs = {{"a.json", Doc({{"AC", 100}, {"BOM", 400}, {"BF", 2}})},
                                         {"b.json", Doc({{"BOM", 200}, {"AC", 150}, {"WM", 50}}, "bb")}};
    const std::string page = RunReportHtml(runs, error);
    ASSERT_FALSE(page.empty()) << error;
    EXPECT_NE(page.find("<td class=\"faster\">1.500×</td>"), std::string::npos);  // AC: 150 / 100
    EXPECT_NE(page.find("<td class=\"slower\">0.500×</td>"), std::string::npos);  // BOM: 200 / 400
    EXPECT_EQ(Count(page, "<td>absent</td>"), 2u);  // BF in b, WM in a
    EXPECT_NE(page.find("did not read the same keyword and data files"), std::string::npos);
    EXPECT_NE(page.find(">absent</text>"), std::string::npos);
    EXPECT_EQ(RunReportHtml({runs[0], runs[0]}, error).find("did not read the same"), std::string::npos);

    EXPECT_EQ(CompareTable(runs, error),
              "[1] a.json\n"
              "[2] b.json\n"
              "algorithm  MB/s [1]  MB/s [2]  [2]/[1]     95% CI  p (Holm)  [2] vs [1]\n"
              "BOM           400.0     200.0    0.500  [0.5,0.5]     0.388           ~\n"
              "AC            100.0     150.0    1.500  [1.5,1.5]     0.388           ~\n"
              "BF            2.000    absent        —          —         —           —\n"
              "WM           absent     50.00        —          —         —           —\n");
    // Two passes each cannot show a difference; the files' workloads differ,
    // which only the command line refuses (unless --force).
    std::string table, html;
    EXPECT_FALSE(CompareRuns(runs, table, html, error, false));
    EXPECT_EQ(error, "a.json and b.json ran on different workloads (data file sha256 aa vs bb): their speeds do "
                     "not compare; --force compares them anyway");
    EXPECT_TRUE(CompareRuns(runs, table, html, error, true));
}

TEST(Report, FilesThatAreNotResultFilesAreNamed) {
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"{\"results\": [", "x.json: not JSON"},
        {"[]", "x.json: not a Velmark result file (no \"results\" list)"},
        {"{\"results\": {}}", "x.json: not a Velmark result file (no \"results\" list)"},
        {"{\"results\": [{\"id\": 3}]}", "x.json: a result without an algorithm name"},
        // A layout this build does not know would be read wrong.
        {"{\"velmark\": {\"format\": 99}, \"results\": []}",
         "x.json: a result file of format 99, but this velmark-cli reads format 1"},
        {"{\"velmark\": {\"format\": \"1\"}, \"results\": []}",
         "x.json: a result file of format \"1\", but this velmark-cli reads format 1"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(RunReportHtml({{"x.json", c.text}}, error), "");
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    EXPECT_EQ(RunReportHtml({}, error), "");
    // A result file with nothing but names still makes a page.
    EXPECT_NE(RunReportHtml({{"x.json", "{\"results\": [{\"algorithm\": \"AC\"}]}"}}, error), "") << error;

    TempRoot root;
    EXPECT_EQ(WriteRunReport({root / "missing.json"}, root / "r.html", error), -1);
    EXPECT_EQ(error, root / "missing.json" + ": No such file or directory");
    WriteFileBytes(root / "a.json", Doc({{"AC", 10}}));
    EXPECT_EQ(WriteRunReport({root / "a.json"}, root / "r.html", error), 1) << error;
    EXPECT_NE(ReadFileBytes(root / "r.html").find("<th>AC</th>"), std::string::npos);
    EXPECT_EQ(WriteRunReport({root / "a.json"}, root / "no/dir/r.html", error), -1);
}

// Long tests and long files stay pages a browser opens: a thousand dots at
// most per algorithm, spread over the passes' ranks; two hundred algorithms
// at most in a chart, the tables holding every one, each caption saying so.
// An algorithm that did not run shows why.
TEST(Report, ChartsStayBoundedAndARefusalShowsItsReason) {
    json doc = json::parse(Doc({{"AC", 100}}));
    json& ac = doc["results"][0];
    ac["scan_ns"] = json::array();
    for (int p = 0; p < 1500; ++p) ac["scan_ns"].push_back(1000000 + p);
    doc["results"].push_back({{"algorithm", "GMSM"}, {"state", "refused: needs keys of at least 2 bytes; key 4 has 1"}});
    std::string error;
    std::string page = RunReportHtml({{"r", doc.dump()}}, error);
    ASSERT_FALSE(page.empty()) << error;
    EXPECT_EQ(Count(page, "<circle"), 2u * 1000);
    EXPECT_NE(page.find("rank 1 of 1500 passes"), std::string::npos);
    EXPECT_NE(page.find("rank 1500 of 1500 passes"), std::string::npos);
    EXPECT_NE(page.find("of more than 1000 passes, 1000 spread evenly"), std::string::npos);
    EXPECT_NE(page.find("<th>GMSM</th><td class=\"state\" colspan=\"15\">refused: needs keys of at least 2 bytes; "
                        "key 4 has 1</td>"),
              std::string::npos);

    std::vector<std::pair<std::string, double>> many;
    for (int k = 0; k < 250; ++k) {
        std::string name = "A";  // appended: g++ 12 warns (-Wrestrict) on "A" + to_string()
        name += std::to_string(k);
        many.push_back({name, 1.0 + k});
    }
    page = RunReportHtml({{"r", Doc(many)}}, error);
    EXPECT_EQ(Count(page, "class=\"name\""), 3u * 2 * 200);  // three charts on two scales
    EXPECT_EQ(Count(page, "</th><td class=\"unchecked\">"), 250u);  // a table row each
    EXPECT_NE(page.find("the first 200 of 250 algorithms (the tables hold them all)"), std::string::npos);
}

TEST(Report, TerminalSafeEscapesWhatATerminalWouldObey) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"AC 算法", "AC 算法"},                            // text, Chinese included, as it is
        {"\x1b[31mred", "\\x1b[31mred"},                  // ESC
        {"a\tb\nc\x7f", "a\\x09b\\x0ac\\x7f"},           // other C0 controls and DEL
        {"\xc2\x9b" "2J \xc2\xa0", "\\xc2\\x9b2J \xc2\xa0"},  // CSI as C1; a no-break space stays
        {"\xff\xe4\xb8", "\\xff\\xe4\\xb8"},              // no UTF-8, or cut short
    };
    for (const auto& c : cases) EXPECT_EQ(TerminalSafe(c.in), c.out) << c.in;
}

}  // namespace
