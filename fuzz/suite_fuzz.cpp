// Any text given as a suite is parsed or refused with "PATH:LINE: cause"
// (or "PATH: cause"), never crashes, and what it accepts is a sound suite:
// named workloads, each argument an option followed by its value.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "harness/suite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Suite suite;
    std::string error;
    if (!ParseSuiteText(text, "/s/fuzz.toml", suite, error)) {
        if (error.rfind("/s/fuzz.toml:", 0) != 0) std::abort();
        return 0;
    }
    if (suite.workloads.empty()) std::abort();
    std::set<std::string> names;
    for (const SuiteWorkload& w : suite.workloads) {
        if (w.name.empty() || !names.insert(w.name).second || w.args.size() % 2 != 0) std::abort();
        for (size_t i = 0; i < w.args.size(); i += 2)
            if (w.args[i].rfind("--", 0) != 0) std::abort();
    }
    return 0;
}
