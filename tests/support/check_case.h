// The one check of a matcher on one case. The shared vector suite, the
// differential harness and the matcher fuzz target all call CheckCase, so
// the sequence "serve the set, Init, scan, compare, text restored" is written
// here once.
#pragma once

#include <string>

#include "tests/support/matcher_run.h"

namespace vtest {

struct CaseOptions {
    // Also scans the text behind 1..maxFiller filler bytes (nothing after),
    // and followed by 1..maxFiller filler bytes (nothing before): positions
    // shift with the filler before, and every buffer alignment is met. The
    // filler byte is one that no pattern holds, where there is one.
    int maxFiller = 0;
};

// Runs id on (set, text) as the harness does: pattern texts through
// InitPatterns, then Scan over a heap block of exactly the text's bytes. A
// matcher with SIMD kernels runs the case under every path this machine has
// (AvailableIsas), each with a fresh Init. It holds when Init accepts exactly the sets the algorithm
// serves, every scan leaves the text as it was, and the reports are brute
// force's mapped through the algorithm's declared semantics (values,
// duplicates, order). Returns "" when it holds, else the first reason,
// naming the path and the filler, followed by the failing case as a row for
// the shared vector table.
std::string CheckCase(AlgorithmId id, const PatternSet& set, const std::string& text,
                      const CaseOptions& options = CaseOptions());

}  // namespace vtest
