// What each algorithm reports compared with brute force. The differential
// harness and the shared vector suite read this one table, so a documented
// difference is declared once, here, beside the others.
#pragma once

#include <vector>

#include "tests/support/matcher_run.h"
#include "util/isa.h"

namespace vtest {

struct MatcherTraits {
    AlgorithmId id;
    // Whether Init must accept the set (result >= 0); when false it must
    // refuse it (result < 0) and the scan is not run. Null: every set.
    bool (*serves)(const PatternSet& set);
    // The reports the algorithm must give, from the set, the text and
    // brute force's reports. Null: exactly brute force's.
    Reports (*expect)(const PatternSet& set, const std::string& text, const Reports& bf);
    // The algorithm's report order; the expected reports are stably sorted
    // with it and compared in order. Null: no defined order (compared sorted).
    bool (*before)(const Report& a, const Report& b);
    // Full override of the comparison for algorithms whose reports can only
    // be bounded: returns "" when actual is acceptable, else why not.
    std::string (*check)(const PatternSet& set, const std::string& text, const Reports& bf, const Reports& actual);
    // It has SIMD kernels, picked in Init: the harness runs it on every path
    // the machine has, each of which must report the same.
    bool simd = false;
};

// The SIMD paths to run a matcher on: every one the machine has when it has
// kernels, else only the path selected now.
std::vector<IsaPath> PathsToRun(const MatcherTraits& traits);

// The declaration for id (every id 0..21 has one).
const MatcherTraits& TraitsOf(AlgorithmId id);

// "" when actual is what traits declare for (set, text), else a message.
std::string Compare(const MatcherTraits& traits, const PatternSet& set, const std::string& text,
                    const Reports& bf, const Reports& actual);

// Shared order predicates.
bool PosAscIdxAsc(const Report& a, const Report& b);
bool PosAscIdxDesc(const Report& a, const Report& b);

}  // namespace vtest
