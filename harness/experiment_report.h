// The page of a sweep or a suite: one self-contained HTML file (inline CSS
// and SVG, no script, nothing fetched; also well-formed XML) made from the
// experiment's JSON file (harness/experiment.h).
//
//   - a suite: the ranking table (geometric mean relative to the reference
//     engine, workloads served, workloads won) and the fastest algorithm of
//     each workload;
//   - a sweep: per swept parameter a line chart of median speed on a log
//     axis, one line per algorithm with its least-greatest band (one chart
//     for each value of the other parameter of a 2-D grid); when the key
//     count is swept, Init time and memory against it on log-log axes with
//     each algorithm's fitted growth ("Init ~ n^1.9"); for a 2-D grid, a
//     winner map: each cell coloured by its fastest algorithm that reports
//     every occurrence and labelled with its lead over the runner-up.
#pragma once

#include <string>

// The page, or "" with error set when the text is not an experiment file.
std::string ExperimentReportHtml(const std::string& experimentJson, std::string& error);
