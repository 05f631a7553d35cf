// Any command line parses to parameters or to a usage error, and never ends
// the process: the input is split at line ends into arguments. Parsed values
// lie in the ranges the options state, and lay over the defaults.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness/bench_params.h"
#include "harness/cli.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args;
    std::string arg;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += static_cast<char>(data[i]);
        }
    }
    if (!arg.empty()) args.push_back(arg);

    CliOptions o;
    std::string error;
    const int r = ParseCliOptions(args, o, error);
    if (r != 0 && r != 2) std::abort();
    if (r == 2) {
        if (error.empty()) std::abort();
        return 0;
    }
    // --help and --version end the parse where they stand: what follows or
    // went before is neither checked nor used.
    if (o.help || o.version) return 0;
    if (o.loopsGiven && (o.loops < 1 || o.loops > kMaxLoops)) std::abort();
    if (o.warmup < 0 || !(o.minTime >= 0) || !std::isfinite(o.minTime)) std::abort();
    if ((o.timeLimitGiven || o.memLimitGiven) && !o.isolate) std::abort();
    if (o.timeLimit < 0 || o.memLimit < 0) std::abort();
    BenchParams p;
    ApplyCliOptions(o, p);
    if (o.loopsGiven && p.m_loopNum != o.loops) std::abort();
    if (p.m_isolate != o.isolate) std::abort();
    return 0;
}
