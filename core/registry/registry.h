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
    // A new matcher of the row's class, or null when it cannot be allocated.
    CPatternMatcher* (*create)();
};

// The whole table, in id order (ALG_COUNT rows).
const AlgorithmInfo* AlgorithmTable();

// A new matcher of id's class; ids outside 0..21 (compared unsigned) create a
// CBOM as id 4 does. Null only when the object cannot be allocated.
CPatternMatcher* CreateMatcher(AlgorithmId id);

// The display name of id; "" for an id outside the table.
std::string GetAlgorithmName(AlgorithmId id);

// The id whose name equals name (case included), or -1.
AlgorithmId FindAlgorithm(const std::string& name);

// COM's sub-matcher for a group code (GroupAlgorithm: 0 BOM, 1 WM, 2 AC,
// 3 SOG2, 4 DTM, 5 GMSM; any other code BOM), created directly; null when it
// cannot be allocated. COM and its training receive it as their factory.
CPatternMatcher* CreateGroupMatcher(int code);
