// The main window's summary beyond its four labels (alphabet, keyword
// lengths, keyword count, data length), without a window system: every
// other setting that produces the figures, one short line each.
#pragma once

#include <string>
#include <vector>

#include "harness/bench_params.h"

struct SummaryLine {
    std::string text;     // as the summary shows it
    std::string toolTip;  // the whole of it (every algorithm, whole paths)
};

// The test type and its passes; the data (generated: hit ratio and
// high-frequency range; real: so); isolation and its limits; the
// algorithms; the keyword and data files' names.
std::vector<SummaryLine> SummaryDetails(const BenchParams& params);
