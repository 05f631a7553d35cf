// The main window's two charts for a finished test, as SVG documents: the
// same layout, colours and texts as the window draws, at the client size of
// the chart controls unless another size is asked for.
#pragma once

#include <string>

#include "harness/cli.h"
#include "harness/run_record.h"

// Speed and Memory are the main window's two charts; MeasuredMemory is the
// command line's third, the resident memory each Init really added, drawn at
// the memory chart's size and layout (an unknown figure draws no bar).
enum class ChartKind { Speed, Memory, MeasuredMemory };

// The chart as the main window shows it after record's test: bars and
// names when the test completed, the empty chart when a failure stopped it.
// A width or height of 0 or less means the control's own client size.
std::string RunChartSvg(const RunRecord& record, ChartKind kind, int width = 0, int height = 0);

// Writes RunChartSvg to path, replacing it only once complete. 1, or -1 with
// *error (when given) set to "PATH: cause".
int WriteRunChartSvg(const RunRecord& record, ChartKind kind, const std::string& path, std::string* error = nullptr);

// The command line's chart options, --chart-speed FILE.svg,
// --chart-memory FILE.svg and --chart-measured FILE.svg: after a completed
// test each given file gets its chart. The hook's result is 0, or 1 when a
// file cannot be written.
CliHooks ChartCliHooks();
