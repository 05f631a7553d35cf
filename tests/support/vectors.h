// The shared table of matcher test vectors: a pattern set, a text and brute
// force's reports (position ascending, then index ascending). Every
// registered matcher runs every vector, compared through its semantics (harness/verification.h).
#pragma once

#include <vector>

#include "tests/support/matcher_run.h"

namespace vtest {

struct Vector {
    const char* group;  // basics, overlap, duplicates, binary, edges, long, aligned, regressions
    const char* name;
    PatternSet set;
    std::string text;
    Reports expected;
};

const std::vector<Vector>& SharedVectors();

}  // namespace vtest
