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
struct BenchParams;

// --alphabet, --corpus, --sweep, --suite, --experiment-json.
void DefineExperimentOptions(CLI::App& app, CliOptions& o);

// "" when the experiment options fit together, else the usage error.
std::string ExperimentUsageError(const CliOptions& o);

// Whether the command is an experiment (or the list of corpora) rather than
// one test: then ExperimentMain runs it.
bool IsExperiment(const CliOptions& o);

// The whole experiment; args are the command's (without the program name),
// which each cell's options are laid over. The exit status, as CliMain's.
int ExperimentMain(const CliOptions& o, const std::vector<std::string>& args);

// Builds the corpus of o.corpus under ROOT/test_data/corpus (at most the
// --key-num keywords when given, the --data-len bytes of data) and makes p
// a test of those files, with the corpus in its JSON. false with error
// naming what is missing or what failed.
bool PrepareCorpus(const std::string& name, int maxKeys, BenchParams& p, std::string& error);
