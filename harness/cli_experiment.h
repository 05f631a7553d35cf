// The command line's experiments: the alphabet of generated data, the
// real-world corpora, sweeps over a grid of workload parameters and suites
// of named workloads. A sweep or a suite runs one whole test per cell (its
// generated pair kept under ROOT/test_data/sweep/<cell>/ and reused while the
// cell's parameters are the same), prints each cell's table under its name,
// and writes the experiment's JSON (harness/experiment.h) and its page.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}
struct CliOptions;

// --alphabet, --corpus, --sweep, --suite, --experiment-json.
void DefineExperimentOptions(CLI::App& app, CliOptions& o);

// "" when the experiment options fit together, else the usage error.
std::string ExperimentUsageError(const CliOptions& o);
