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
    // The SIMD filters, appended after it (ids never change).
    ALG_TEDDY,
    ALG_FDR,
    ALG_DFC,
    ALG_COUNT
};

// What an algorithm needs of a keyword set and of the data: its Init refuses
// a set outside these bounds (COM's bounds on the longest key and on the data
// are the runner's, see its row). The runner checks them before Init so that
// a refusal can say what and why.
struct SetNeeds {
    bool nonEmpty = false;      // at least one key
    int shortestMin = 0;        // the shortest key has at least this many bytes
    int shortestMax = 0;        // ... and at most this many (0: no bound)
    int longestMax = 0;         // no key is longer (0: no bound)
    long long dataMax = 0;      // the data file holds at most this many bytes (0: no bound)
    const char* why = nullptr;  // the reason, a few words after "because"
};

// Where a reported position lies in the occurrence it reports.
enum class ReportAt {
    Start,      // the occurrence's first byte
    End,        // just past its last byte
    WholeText,  // the scanned text as a whole (always position 0)
};

struct AlgorithmInfo {
    AlgorithmId id;
    const char* name;
    // A new matcher of the row's class, or null when it cannot be allocated.
    CPatternMatcher* (*create)();
    SetNeeds needs;
    ReportAt reportAt = ReportAt::Start;
    // The bytes an occurrence that it reports spans, for a key of length
    // bytes; null: the whole key. (HashMatch matches 4-byte prefixes, MapBOM
    // keeps lengths modulo 65,536.)
    int (*reportedBytes)(int length) = nullptr;
};

// The facts of a keyword set that SetNeeds speaks of. The indices name the
// first shortest and the first longest key; -1 without keys.
struct KeySetFacts {
    int count = 0;
    int shortest = 0, longest = 0;
    int shortestIndex = -1, longestIndex = -1;
};
KeySetFacts FactsOf(int count, const int* lengths);

// The first need that a set (and data of dataBytes bytes; -1 when not known)
// does not meet, or None.
enum class NeedUnmet { None, NoKey, ShortestTooShort, ShortestTooLong, LongestTooLong, DataTooLong };
NeedUnmet CheckNeeds(const SetNeeds& needs, const KeySetFacts& facts, long long dataBytes);

// The whole table, in id order (ALG_COUNT rows).
const AlgorithmInfo* AlgorithmTable();

// A new matcher of id's class; ids outside the table (compared unsigned)
// create a CBOM as id 4 does. Null only when the object cannot be allocated.
CPatternMatcher* CreateMatcher(AlgorithmId id);

// The display name of id; "" for an id outside the table.
std::string GetAlgorithmName(AlgorithmId id);

// The id whose name equals name (case included), or -1.
AlgorithmId FindAlgorithm(const std::string& name);

// COM's sub-matcher for a group code (GroupAlgorithm: 0 BOM, 1 WM, 2 AC,
// 3 SOG2, 4 DTM, 5 GMSM; any other code BOM), created directly; null when it
// cannot be allocated. COM and its training receive it as their factory.
CPatternMatcher* CreateGroupMatcher(int code);
