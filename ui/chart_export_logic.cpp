/*
 * Turns the record of a test into SVG charts, for callers in code and for the command line. The
 * options and the hook meet in ChartCliHooks: the hook looks up each chart's file by option name
 * and passes it to WriteRunChartSvg, which renders the text with RunChartSvg and writes it
 * atomically.
 */
#include "ui/chart_export_logic.h"

#include <algorithm>
#include <cstdio>

#include "ui/dialog_units_logic.h"
#include "ui/graph_layout_logic.h"
#include "util/atomic_file.h"

std::string RunChartSvg(const RunRecord& record, ChartKind kind, int width, int height) {
    const bool speed = kind == ChartKind::Speed;
    // One bad dimension replaces both, so 800 by 0 does not keep the 800: the speed chart falls
    // back to 281 by 151 pixels, the memory charts to 277 by 148.
    if (width <= 0 || height <= 0) {
        width = speed ? kSpeedChartClientWidth : kMemChartClientWidth;
        height = speed ? kSpeedChartClientHeight : kMemChartClientHeight;
    }
    CGraphLayout chart;
    ConfigureMainChart(chart, width, height,
                       speed ? "(MB/s)" : kind == ChartKind::Memory ? "(MB)" : "(MB, measured)");
    chart.Reset();  // as at the start of every test
    if (record.completed) {
        const std::vector<std::string> names = record.BarNames();
        std::vector<double> values = speed ? record.SpeedValues() : record.MemValues();
        if (kind == ChartKind::MeasuredMemory) {
            values.clear();
            // A negative figure becomes 0 rather than being left out, which keeps the values in
            // step with the names: DrawBars gets a single count for both arrays.
            for (const AlgorithmRun& r : record.runs) values.push_back(std::max(r.measuredMB, 0.0));
        }
        chart.DrawBars(values.data(), static_cast<int>(names.size()), names.data(), "");
    }
    return ChartToSvg(chart);
}

int WriteRunChartSvg(const RunRecord& record, ChartKind kind, const std::string& path, std::string* error) {
    return WriteFileAtomic(path, RunChartSvg(record, kind), error) ? 1 : -1;
}

CliHooks ChartCliHooks() {
    CliHooks hooks;
    hooks.options = {
        {"chart-speed", "FILE.svg", "write the speed chart (MB/s) of the test as SVG"},
        {"chart-memory", "FILE.svg", "write the memory chart (MB) of the test as SVG"},
        {"chart-measured", "FILE.svg", "write the chart of the resident memory each Init\nreally added (MB) as SVG"},
    };
    hooks.afterRun = [](const RunRecord& record, const std::map<std::string, std::string>& values) {
        int status = 0;
        const std::pair<const char*, ChartKind> charts[] = {{"chart-speed", ChartKind::Speed},
                                                            {"chart-memory", ChartKind::Memory},
                                                            {"chart-measured", ChartKind::MeasuredMemory}};
        for (const auto& [option, kind] : charts) {
            auto it = values.find(option);
            if (it == values.end()) continue;
            std::string error;
            if (WriteRunChartSvg(record, kind, it->second, &error) < 0) {
                std::fprintf(stderr, "velmark-cli: cannot write %s\n", error.c_str());
                // The loop goes on after a failure, so the remaining charts are still written.
                status = 1;
            }
        }
        return status;
    };
    return hooks;
}
