// Experiments: many tests read as one. A sweep runs the chosen algorithms
// over a grid of workload parameters; a suite over a list of named
// workloads. Both are written as one JSON file (every cell's run whole,
// beside the cell's parameters), and everything said about them is read
// from it: the ranking of a suite, the fastest algorithm of each cell, the
// growth of Init time and memory with the key count.
//
//   {"velmark": {...},
//    "experiment": {"kind": "sweep", "name": "...", "parameters": ["key-num", "alphabet"],
//                   "reference": "Hyperscan", "exact": ["AC", "BOM", ...]},
//    "cells": [{"name": "key-num=1000 alphabet=4", "params": {"key-num": "1000", ...},
//               "run": {...a run's JSON...}}, ...]}
//
// "exact" names the algorithms that report every occurrence: only they can
// be a cell's fastest, and a suite ranks only them first.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace experiment {

// One algorithm in one cell.
struct Figure {
    std::string algorithm;
    double median = 0, min = 0, max = 0;  // MB/s over the timed passes; 0 without one
    double lo = 0, hi = 0;                // the median's 95 % interval, when the run gives it
    double initS = 0, memoryMB = 0;
    std::string state;         // "" when it ran, else why not ("refused: ...")
    std::string verification;  // "ok", "failed", "off", "" when unknown
    bool Timed() const { return state.empty() && median > 0 && verification != "failed"; }
};

struct Cell {
    std::string name;
    std::map<std::string, std::string> params;
    std::vector<Figure> figures;  // in the run's order
    std::string error;            // why the cell did not run; "" when it did
    const Figure* Find(const std::string& algorithm) const;
};

struct Experiment {
    std::string kind;  // "sweep" or "suite"
    std::string name;
    std::vector<std::string> parameters;  // swept, in grid order (outer first)
    std::string reference;                // the reference engine's name, "" when none ran
    std::vector<std::string> exact;
    std::vector<Cell> cells;
    std::vector<std::string> Algorithms() const;  // every algorithm, first-seen order
    bool Exact(const std::string& algorithm) const;
};

// Reads an experiment file's text; false with error ("cause") when it is not one.
bool Parse(const std::string& jsonText, Experiment& out, std::string& error);

// A cell's fastest exact algorithm that ran and passed its check, and its
// lead over the runner-up (fastest / second; 0 without a second). Reference
// engines take no part. Empty name when none ran.
struct Winner {
    std::string algorithm;
    double median = 0;
    double lead = 0;
    double vsReference = 0;  // its median / the reference's; 0 without one
};
Winner WinnerOf(const Experiment& e, const Cell& cell);

// A suite's ranking: per algorithm the geometric mean over the cells it
// served of its median relative to the reference engine's in that cell (to
// the cell's fastest when no reference ran), how many cells it served, and
// on how many it was the fastest (WinnerOf). Sorted by the mean, best first,
// those that report every occurrence before those that report a subset;
// algorithms that served no cell come last.
struct Rank {
    std::string algorithm;
    double geomean = 0;
    int served = 0;
    int wins = 0;
    bool exact = false;
};
std::vector<Rank> Ranking(const Experiment& e);

// The least-squares slope of log(y) against log(x) over points with both
// positive: y ~ x^slope. NaN with fewer than two such points or one x.
double GrowthExponent(const std::vector<double>& x, const std::vector<double>& y);

// The ranking as a text table for a terminal, and a line that says against
// what the ratios are taken.
std::string RankingTable(const Experiment& e);

}  // namespace experiment
