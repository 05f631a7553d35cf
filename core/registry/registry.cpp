/*
 * Keeps one constant table, kTable, that ties each algorithm id to its name, factory, key-set
 * limits and reporting rules, and answers lookups from it. An id is used directly as a row index,
 * so the static_asserts stop the build when rows and ids disagree. FactsOf condenses key lengths
 * into the few numbers that CheckNeeds compares with a row's limits. Creating a matcher checks
 * none of those limits, so a caller runs CheckNeeds itself. CreateGroupMatcher stands apart from
 * the table and switches on COM's own group codes.
 */
#include "core/registry/registry.h"

#include <iterator>
#include <new>

#include "core/bf.h"
#include "core/bom.h"
#include "matchers/automata/ac.h"
#include "matchers/automata/band_bom.h"
#include "matchers/automata/bdm.h"
#include "matchers/automata/dat_bom.h"
#include "matchers/automata/dtm.h"
#include "matchers/automata/gmsm.h"
#include "matchers/content_grouping/group_match.h"
#include "matchers/length_grouping/com.h"
#include "matchers/reference/hyperscan.h"
#include "matchers/simd/dfc.h"
#include "matchers/simd/fdr.h"
#include "matchers/simd/teddy.h"
#include "matchers/variants/hash_match.h"
#include "matchers/variants/impr_sog2.h"
#include "matchers/variants/integer_match.h"
#include "matchers/variants/ldm.h"
#include "matchers/variants/map_bom.h"
#include "matchers/variants/nocase_bom.h"
#include "matchers/variants/sog2.h"
#include "matchers/variants/suff_trie_match.h"
#include "matchers/wu_manber/iwm.h"
#include "matchers/wu_manber/url_match.h"
#include "matchers/wu_manber/wm.h"

namespace {

// Gives every row the same argument-free factory signature. The nothrow form turns a failed
// allocation into null, which CreateMatcher passes on unchanged, so callers test the result.
template <class T>
CPatternMatcher* Make() {
    return new (std::nothrow) T;
}

// A row's factory takes no argument, so this wrapper supplies the one CCOM receives: the function
// that makes its sub-matchers.
CPatternMatcher* MakeCOM() { return new (std::nothrow) CCOM(&CreateGroupMatcher); }

CPatternMatcher* MakeUrlMatch() { return new (std::nothrow) CUrlMatch(100000); }  // Bloom filter bytes

// A key of 10 bytes is reported as 4 bytes, one of 2 bytes as 2.
int FourBytePrefix(int length) { return length < 4 ? length : 4; }
// A length of 65,540 comes out as 4, and 65,536 as 0.
int LowSixteenBits(int length) { return length % 65536; }

// The set each algorithm refuses, as its header states it.
constexpr SetNeeds kAnyKeys{};
// shortestMin stays 0, so a set that contains an empty key still passes.
constexpr SetNeeds kSomeKeys{.nonEmpty = true, .why = "it builds nothing for an empty set"};
constexpr SetNeeds kNoEmptyKey{.nonEmpty = true,
                               .shortestMin = 1,
                               .why = "its window is the shortest key, and an empty one could never move"};
constexpr SetNeeds kThreeByteBlocks{.nonEmpty = true, .shortestMin = 3, .why = "its hash reads blocks of 3 bytes"};
// The bound applies to the shortest key: lengths 3 and 20 are refused because of the 3.
constexpr SetNeeds kFourByteWindows{
    .nonEmpty = true, .shortestMin = 4, .why = "its 2-gram filter needs a window of at least 4 bytes"};
// nonEmpty stays false, so CheckNeeds lets an empty set through; the length bounds apply only once
// there is a key.
constexpr SetNeeds kGmsmTables{.shortestMin = 2,
                               .shortestMax = 255,
                               .longestMax = 32767,
                               .why = "its tables index the first 2 bytes of a window of at most 255 bytes and "
                                      "hold lengths of 15 bits"};
// COM's training reads the whole data file with an int length, and builds
// and times candidate matchers over every key: a key of 32,767 bytes takes
// seconds, one of a MiB minutes. Both are bounded here rather than left to run.
constexpr SetNeeds kComTraining{.longestMax = 32767,
                                .dataMax = 2147483646LL,
                                .why = "its training reads the whole data file into one buffer of int length, "
                                       "and builds and times candidate matchers over every key (minutes for a key of a MiB)"};
constexpr SetNeeds kHyperscanLiterals{
    .shortestMin = 1, .why = "the library takes no empty literal"};

// Each algorithm fills its own row, in id order (checked below).
constexpr AlgorithmInfo kTable[] = {
    {ALG_AC, "AC", &Make<CAC>, kSomeKeys},
    {ALG_BANDBOM, "BandBOM", &Make<CBandBOM>, kNoEmptyKey},
    {ALG_BDM, "BDM", &Make<CBDM>, kNoEmptyKey},
    {ALG_BF, "BF", &Make<CBF>, kAnyKeys},
    {ALG_BOM, "BOM", &Make<CBOM>, kAnyKeys},
    {ALG_COM, "COM", &MakeCOM, kComTraining},
    {ALG_DATBOM, "DatBOM", &Make<CDatBOM>, kSomeKeys},
    {ALG_DTM, "DTM", &Make<CDTM>, kNoEmptyKey},
    {ALG_GMSM, "GMSM", &Make<CGMSM>, kGmsmTables},
    {ALG_GROUPMATCH, "GroupMatch", &Make<CGroupMatch>, kAnyKeys},
    {ALG_HASHMATCH, "HashMatch", &Make<CHashMatch>, kAnyKeys, ReportAt::Start, &FourBytePrefix},
    {ALG_IWM, "IWM", &Make<CIWM>, kThreeByteBlocks},
    {ALG_IMPRSOG2, "ImprSOG2", &Make<CImprSOG2>, kFourByteWindows},
    {ALG_INTEGERMATCH, "IntegerMatch", &Make<CIntegerMatch>, kAnyKeys},
    {ALG_LDM, "LDM", &Make<CLDM>, kNoEmptyKey, ReportAt::End},
    {ALG_MAPBOM, "MapBOM", &Make<CMapBOM>, kAnyKeys, ReportAt::Start, &LowSixteenBits},
    {ALG_NOCASEBOM, "NocaseBOM", &Make<CNocaseBOM>, kAnyKeys},
    {ALG_SOG2, "SOG2", &Make<CSOG2>, kFourByteWindows},
    {ALG_SUFFTRIEMATCH, "SuffTrieMatch", &Make<CSuffTrieMatch>, kSomeKeys},
    {ALG_URLMATCH, "UrlMatch", &MakeUrlMatch, kAnyKeys, ReportAt::WholeText},
    {ALG_WM, "WM", &Make<CWM>, kThreeByteBlocks},
    {ALG_HYPERSCAN, "Hyperscan", &Make<CHyperscan>, kHyperscanLiterals},
    {ALG_TEDDY, "Teddy", &Make<CTeddy>, kAnyKeys},
    {ALG_FDR, "FDR", &Make<CFDR>, kAnyKeys},
    {ALG_DFC, "DFC", &Make<CDFC>, kAnyKeys},
};

constexpr bool RowsInIdOrder() {
    for (int i = 0; i < ALG_COUNT; ++i)
        if (kTable[i].id != i) return false;
    return true;
}
// The order check stops at ALG_COUNT, so a surplus row at the end would be caught only here.
static_assert(std::size(kTable) == ALG_COUNT, "one row per algorithm");
static_assert(RowsInIdOrder(), "rows in id order");

}  // namespace

const AlgorithmInfo* AlgorithmTable() { return kTable; }

// A count of zero or less leaves the defaults, and lengths is then never read. Lengths 5, 3, 8, 3
// give shortest 3 at index 1 and longest 8 at index 2.
KeySetFacts FactsOf(int count, const int* lengths) {
    KeySetFacts f;
    f.count = count > 0 ? count : 0;
    for (int i = 0; i < f.count; ++i) {
        // The index test seeds the value from the first key, since the default 0 would otherwise
        // beat every real length. The strict comparison keeps the first of equal keys.
        if (f.shortestIndex < 0 || lengths[i] < f.shortest) f.shortest = lengths[i], f.shortestIndex = i;
        if (f.longestIndex < 0 || lengths[i] > f.longest) f.longest = lengths[i], f.longestIndex = i;
    }
    return f;
}

// Tests run in a fixed order and the first failure wins: with GMSM's limits, lengths 1 and 40,000
// give ShortestTooShort, not LongestTooLong.
NeedUnmet CheckNeeds(const SetNeeds& n, const KeySetFacts& f, long long dataBytes) {
    if (f.count == 0 && n.nonEmpty) return NeedUnmet::NoKey;
    if (f.count > 0) {  // without keys, none is too short or too long
        if (f.shortest < n.shortestMin) return NeedUnmet::ShortestTooShort;
        if (n.shortestMax > 0 && f.shortest > n.shortestMax) return NeedUnmet::ShortestTooLong;
        if (n.longestMax > 0 && f.longest > n.longestMax) return NeedUnmet::LongestTooLong;
    }
    // Checked even for an empty set. An unknown size, -1, never exceeds a positive bound.
    if (n.dataMax > 0 && dataBytes > n.dataMax) return NeedUnmet::DataTooLong;
    return NeedUnmet::None;
}

CPatternMatcher* CreateMatcher(AlgorithmId id) {
    // The cast makes negative ids huge (-1 becomes 4,294,967,295), so one comparison covers both
    // ends of the range.
    const unsigned u = static_cast<unsigned>(id);
    const AlgorithmInfo& row = kTable[u < ALG_COUNT ? u : static_cast<unsigned>(ALG_BOM)];
    return row.create();
}

std::string GetAlgorithmName(AlgorithmId id) {
    const unsigned u = static_cast<unsigned>(id);
    return u < ALG_COUNT ? kTable[u].name : "";
}

// These codes are not AlgorithmIds: 4 makes a CDTM here, but a CBOM in CreateMatcher.
CPatternMatcher* CreateGroupMatcher(int code) {
    switch (code) {
        case GROUP_ALG_WM: return Make<CWM>();
        case GROUP_ALG_AC: return Make<CAC>();
        case GROUP_ALG_SOG2: return Make<CSOG2>();
        case GROUP_ALG_DTM: return Make<CDTM>();
        case GROUP_ALG_GMSM: return Make<CGMSM>();
        default: return Make<CBOM>();
    }
}

AlgorithmId FindAlgorithm(const std::string& name) {
    for (const AlgorithmInfo& row : kTable)
        if (name == row.name) return row.id;
    // Test for -1 before creating: CreateMatcher would turn it into a CBOM without complaint.
    return -1;
}
