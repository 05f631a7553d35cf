// Suites: a TOML file naming workloads and the algorithms to run over each,
// so that one command maps a territory instead of one point.
//
//   name = "standard"
//   algorithms = ["AC", "SOG2", "Hyperscan"]     # optional: the default set
//   test = "performance"                          # or "correctness"
//   loops = 5
//
//   [[workload]]
//   name = "default"                              # generated, the defaults
//
//   [[workload]]
//   name = "dna"
//   alphabet = 4
//   key-len = "8-32"
//
//   [[workload]]
//   name = "english"
//   corpus = "english"
//
//   [[workload]]
//   name = "mine"
//   key-file = "keys.txt"                         # relative to the suite file
//   data-file = "data.bin"
//
// A workload's keys are the command line's options of the same names
// (key-num, key-len, freq-len, freq-ratio, data-len, hit-ratio, data-mode,
// alphabet, corpus, key-file, data-file); the suite's own keys (test, loops,
// warmup, min-time) apply to every workload. Each becomes the arguments the
// command line would take, so that a suite's values are checked by the same
// rules, with the line of the workload named in any refusal.
#pragma once

#include <string>
#include <vector>

struct SuiteWorkload {
    std::string name;
    int line = 0;                   // of its [[workload]] header, for messages
    std::vector<std::string> args;  // command-line arguments, "--key-num", "10000", ...
};

struct Suite {
    std::string path;
    std::string name;
    std::vector<std::string> algorithms;  // empty: the command line's default
    std::vector<std::string> commonArgs;  // the suite's own options, given to every workload
    std::vector<SuiteWorkload> workloads;
};

// Parses a suite file. false with error "PATH:LINE: cause" (or "PATH: cause"
// for a file that cannot be read) for a malformed file, an unknown key, a
// value of the wrong type, a workload without a name or a name given twice.
bool ParseSuiteFile(const std::string& path, Suite& out, std::string& error);

// The same over text; path only names it in messages and anchors relative
// file names.
bool ParseSuiteText(const std::string& text, const std::string& path, Suite& out, std::string& error);
