// The algorithm registry: one table of id, name and factory that the runner,
// the command line, the wizard, the tests and the benchmarks all read.
#pragma once

#include <string>

#include "core/pattern_matcher/pattern_matcher.h"

typedef int AlgorithmId;

enum : AlgorithmId {
    ALG_AC = 0, ALG_BANDBOM, ALG_BDM, ALG_BF, ALG_BOM, ALG_COM, ALG_DATBOM, ALG_DTM,
    ALG_GMSM, ALG_GROUPMATCH, ALG_HASHMATCH, ALG_IWM, ALG_IMPRSOG2, ALG_INTEGERMATCH,
    ALG_LDM, ALG_MAPBOM, ALG_NOCASEBOM, ALG_SOG2, ALG_SUFFTRIEMATCH, ALG_URLMATCH, ALG_WM,
    // The reference engine, after the twenty-one: every other figure is read
    // as a ratio to its own, measured in the same run.
    ALG_HYPERSCAN,
    ALG_COUNT
};

struct AlgorithmInfo {
    AlgorithmId id;
    const char* name;
    // Null until the algorithm is built: CreateMatcher then returns null, so
    // the runner adds no entry rather than a stand-in under the wrong name.
    CPatternMatcher* (*create)();
};

// The whole table, in id order (ALG_COUNT rows).
const AlgorithmInfo* AlgorithmTable();

// A new matcher of id's class; ids outside 0..21 (compared unsigned) create a
// CBOM as id 4 does. Null when the object cannot be allocated or the
// algorithm is not built yet.
CPatternMatcher* CreateMatcher(AlgorithmId id);

// The display name of id; "" for an id outside the table.
std::string GetAlgorithmName(AlgorithmId id);

// The id whose name equals name (case included), or -1.
AlgorithmId FindAlgorithm(const std::string& name);
