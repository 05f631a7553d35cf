// The algorithm registry: one row per algorithm holding every fact about it
// (id, name, factory, the sets its Init accepts, what and in which order it
// reports), which the runner, the verification, the command line, the
// wizard, the tests and the benchmarks all read. Nothing about an algorithm
// is written down anywhere else.
//
// Built-in ids never change and new algorithms are appended; plugins loaded at
// run time (harness/plugin_loader.h) get ids from kFirstPluginId on, in the
// order they were loaded.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/pattern_matcher/pattern_matcher.h"

typedef int AlgorithmId;

enum : AlgorithmId {
    ALG_AC = 0, ALG_BANDBOM, ALG_BDM, ALG_BF, ALG_BOM, ALG_COM, ALG_DATBOM, ALG_DTM,
    ALG_GMSM, ALG_GROUPMATCH, ALG_HASHMATCH, ALG_IWM, ALG_IMPRSOG2, ALG_INTEGERMATCH,
    ALG_LDM, ALG_MAPBOM, ALG_NOCASEBOM, ALG_SOG2, ALG_SUFFTRIEMATCH, ALG_URLMATCH, ALG_WM,
    // The reference engine, after the twenty-one (its row carries the flag).
    ALG_HYPERSCAN,
    // The SIMD filters, appended after it (ids never change).
    ALG_TEDDY,
    ALG_FDR,
    ALG_DFC,
    ALG_COUNT  // the built-in algorithms; plugins come after, from kFirstPluginId
};

constexpr AlgorithmId kFirstPluginId = 1000;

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
    // The bounds are the runner's alone: Init itself takes any set (COM,
    // whose training would take minutes over a key of a MiB).
    bool runnerOnly = false;
};

// Where a reported position lies in the occurrence it reports.
enum class ReportAt {
    Start,      // the occurrence's first byte
    End,        // just past its last byte
    WholeText,  // the scanned text as a whole (always position 0)
};

// How an exact occurrence (index, start) becomes the report an algorithm
// gives; the verification maps brute force's occurrences through it.
enum class ReportMapping : unsigned char {
    Exact,              // as it is
    EmptyAfterByte,     // as it is, but an empty pattern at k is reported at k + 1
    Prefix4Aligned,     // the 4-byte prefix of each pattern of 4 bytes or more, at offsets
                        // that are multiples of 4 (shorter patterns never reported)
    TwoByteEven,        // 2-byte patterns at even offsets, one report per offset
                        // carrying the highest index of the equal patterns
    WholeText,          // (index, 0) for each pattern equal to the whole text, both
                        // cut at their first zero byte
    AsciiFolded,        // occurrences of the folded set in the folded text (A-Z as a-z)
    Length16,           // each pattern taken as its first (length mod 65536) bytes
    EndWindows,         // bounded: end + 1 of occurrences met from its windows (LDM)
    EndOffset,          // (index, start + length): the offset just past the occurrence
};

// The order of the reports of one Scan call.
enum class ReportOrder : unsigned char {
    None,              // any order
    PosAsc,            // positions never decrease; any order at one position
    PosIdxAsc,         // position, then index ascending
    PosIdxDesc,        // position ascending, then index descending
    EndLongestIdx,     // end offset, then the longer pattern, then index ascending
    EndIdx,            // end offset, then index ascending
};

struct AlgorithmInfo {
    AlgorithmId id;
    const char* name;
    // A new matcher of the row's class, or null when it cannot be allocated.
    // Null in a plugin's row: the registry keeps its factory beside the row.
    CPatternMatcher* (*create)();
    SetNeeds needs;
    ReportAt reportAt = ReportAt::Start;
    // The bytes an occurrence that it reports spans, for a key of length
    // bytes; null: the whole key. (HashMatch matches 4-byte prefixes, MapBOM
    // keeps lengths modulo 65,536.)
    int (*reportedBytes)(int length) = nullptr;
    // What it reports and in which order, as the verification checks it, and
    // the same in words (DESIGN.md's table quotes them).
    ReportMapping mapping = ReportMapping::Exact;
    ReportOrder order = ReportOrder::PosIdxDesc;
    const char* reports = "every occurrence";
    // Only some of the occurrences, never a false one (a plugin may say so):
    // every report must be an occurrence, not every occurrence a report.
    bool subset = false;
    // SIMD kernels picked in Init: the tests run every path.
    bool simd = false;
    // Calls the callback from threads of its own (COM's workers): the runner
    // then records its reports under a lock. A plugin may do so too.
    bool threadedReports = false;
    // A reference engine: run only when named, and the other figures are read
    // as ratios to it.
    bool reference = false;
    // A plugin: the library it came from (path and sha256); "" for built-ins.
    const char* pluginPath = "";
    const char* pluginSha256 = "";
    // Whether it reports every occurrence (its mapping keeps them all and it
    // promises no subset): only these can be a workload's fastest.
    bool EveryOccurrence() const {
        return !subset && (mapping == ReportMapping::Exact || mapping == ReportMapping::EmptyAfterByte ||
                           mapping == ReportMapping::EndOffset);
    }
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

// The built-in rows, in id order (ALG_COUNT rows).
const AlgorithmInfo* AlgorithmTable();

// The row of id (built-in or plugin), or null when no algorithm has it.
const AlgorithmInfo* FindInfo(AlgorithmId id);
// The row of id; BOM's for an id no algorithm has, as CreateMatcher does.
const AlgorithmInfo& InfoOf(AlgorithmId id);
// Every algorithm's id: the built-ins in id order, then the plugins in the
// order they were loaded.
std::vector<AlgorithmId> AllAlgorithms();

// Adds a plugin's row (its id, name, pluginPath and pluginSha256 are set
// here; the strings are kept by the registry) and returns its id. Called
// before any test runs, from one thread; rows are never removed.
AlgorithmId RegisterPlugin(AlgorithmInfo row, const std::string& name, const std::string& path,
                           const std::string& sha256, std::function<CPatternMatcher*()> create);

// A new matcher of id's class; ids no algorithm has create a CBOM as id 4
// does. Null only when the object cannot be allocated.
CPatternMatcher* CreateMatcher(AlgorithmId id);

// The display name of id; "" for an id outside the table.
std::string GetAlgorithmName(AlgorithmId id);

// The id whose name equals name (case included), or -1.
AlgorithmId FindAlgorithm(const std::string& name);

// COM's sub-matcher for a group code (GroupAlgorithm: 0 BOM, 1 WM, 2 AC,
// 3 SOG2, 4 DTM, 5 GMSM; any other code BOM), created directly; null when it
// cannot be allocated. COM and its training receive it as their factory.
CPatternMatcher* CreateGroupMatcher(int code);
