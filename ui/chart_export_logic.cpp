#include "ui/chart_export_logic.h"

#include <cstdio>

#include "ui/dialog_units_logic.h"
#include "ui/graph_layout_logic.h"

std::string RunChartSvg(const RunRecord& record, ChartKind kind, int width, int height) {
    const bool speed = kind == ChartKind::Speed;
    if (width <= 0 || height <= 0) {
        width = speed ? kSpeedChartClientWidth : kMemChartClientWidth;
        height = speed ? kSpeedChartClientHeight : kMemChartClientHeight;
    }
    CGraphLayout chart;
    ConfigureMainChart(chart, width, height, speed ? "(MB/s)" : "(MB)");
    chart.Reset();  // as at the start of every test
    if (record.completed) {
        const std::vector<std::string> names = record.BarNames();
        const std::vector<double> values = speed ? record.SpeedValues() : record.MemValues();
        chart.DrawBars(values.data(), static_cast<int>(names.size()), names.data(), "");
    }
    return ChartToSvg(chart);
}

int WriteRunChartSvg(const RunRecord& record, ChartKind kind, const std::string& path) {
    const std::string svg = RunChartSvg(record, kind);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return -1;
    const bool ok = std::fwrite(svg.data(), 1, svg.size(), f) == svg.size();
    return (std::fclose(f) == 0 && ok) ? 1 : -1;
}
