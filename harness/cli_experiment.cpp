#include "harness/cli_experiment.h"

#include <CLI/CLI.hpp>

#include "harness/cli.h"
#include "harness/param_bounds.h"

void DefineExperimentOptions(CLI::App& app, CliOptions& o) {
    const SettingBound& b = BoundOf(Setting::kAlphabet);
    app.add_option_function<std::string>(
           "--alphabet",
           [&o, &b](const std::string& v) {
               if (!ParseWhole(v, o.alphabet)) throw CLI::ValidationError("invalid value for --alphabet: '" + v + "'");
               if (!WithinBound(b, o.alphabet)) throw CLI::ValidationError(BoundUsageError(b, v));
               o.alphabetGiven = true;
           },
           "byte values generated keywords and data are drawn\n"
           "from, " + BoundNumber(b.lo) + " to " + BoundNumber(b.hi) +
               " (default 256): the first N of ACGTDEFHIKLMNPQRSVWY\n"
               "then the other bytes ascending (4: DNA, 20: protein)")
        ->type_name("N");
}

std::string ExperimentUsageError(const CliOptions& o) {
    if (o.alphabetGiven && (o.randomGiven ? !o.random : o.realFilesGiven))
        return "--alphabet applies to generated data only";
    return "";
}
