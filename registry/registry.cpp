/*
 * Keeps the constant table of built-in matchers and the growing list of plugins, and answers
 * lookups by id or name from both. An id below ALG_COUNT is an index into kTable, and an id from
 * kFirstPluginId up is an offset into the plugin list; FindInfo does this mapping for the other
 * lookups. CreateMatcher turns an id into an object, through a plain function pointer for
 * built-ins and a stored std::function for plugins. FactsOf and CheckNeeds work apart from the
 * lists: one condenses a keyword set, the other holds the result against a row's bounds.
 * RegisterPlugin changes the list without a lock, so it must not overlap with readers.
 */
#include "registry/registry.h"

#include <deque>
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

// Each instantiation is an ordinary function, so its address fits the create field of a constexpr
// row. The nothrow form turns a failed allocation of the object into null instead of an exception.
template <class T>
CPatternMatcher* Make() {
    return new (std::nothrow) T;
}

// CCOM takes the sub-matcher factory as a constructor argument, which Make cannot pass, hence a
// factory of its own.
CPatternMatcher* MakeCOM() { return new (std::nothrow) CCOM(&CreateGroupMatcher); }

// The 100,000 bytes (800,000 bits) serve only until Init gets a non-empty set and replaces the
// filter by one of 500 bytes per pattern.
CPatternMatcher* MakeUrlMatch() { return new (std::nothrow) CUrlMatch(100000); }  // Bloom filter bytes

// For the reportedBytes field: a key of 10 bytes gives 4, one of 3 bytes stays 3.
int FourBytePrefix(int length) { return length < 4 ? length : 4; }
// A key of 65,540 bytes gives 4, and one of exactly 65,536 gives 0.
int LowSixteenBits(int length) { return length % 65536; }

// The set each algorithm refuses, as its header states it.
constexpr SetNeeds kAnyKeys{};
// Only the count is bounded: shortestMin stays 0, so a set holding a single empty key passes.
constexpr SetNeeds kSomeKeys{.nonEmpty = true, .why = "it builds nothing for an empty set"};
constexpr SetNeeds kNoEmptyKey{.nonEmpty = true,
                               .shortestMin = 1,
                               .why = "its window is the shortest key, and an empty one could never move"};
// The bound is on the shortest key, so one key of 2 bytes gets the whole set refused, however long
// the others are.
constexpr SetNeeds kThreeByteBlocks{.nonEmpty = true, .shortestMin = 3, .why = "its hash reads blocks of 3 bytes"};
constexpr SetNeeds kFourByteWindows{
    .nonEmpty = true, .shortestMin = 4, .why = "its 2-gram filter needs a window of at least 4 bytes"};
// nonEmpty is left false, so the empty set passes. The 255 limits the shortest key alone: lengths
// 200 and 30,000 together are within bounds, while 300 and 30,000 are not.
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
                                       "and builds and times candidate matchers over every key (minutes for a key of a MiB)",
                                .runnerOnly = true};
constexpr SetNeeds kHyperscanLiterals{
    .shortestMin = 1, .why = "the library takes no empty literal"};

using M = ReportMapping;
using O = ReportOrder;

// Each algorithm fills its own row, in id order (checked below). The report
// words are quoted by DESIGN.md's table.
constexpr AlgorithmInfo kTable[] = {
    {.id = ALG_AC, .name = "AC", .create = &Make<CAC>, .needs = kSomeKeys, .mapping = M::EmptyAfterByte,
     .order = O::EndLongestIdx, .reports = "every occurrence by end, longest first; an empty pattern after each byte"},
    {.id = ALG_BANDBOM, .name = "BandBOM", .create = &Make<CBandBOM>, .needs = kNoEmptyKey},
    {.id = ALG_BDM, .name = "BDM", .create = &Make<CBDM>, .needs = kNoEmptyKey},
    {.id = ALG_BF, .name = "BF", .create = &Make<CBF>, .needs = kAnyKeys, .order = O::PosIdxAsc,
     .reports = "every occurrence (the definition)"},
    {.id = ALG_BOM, .name = "BOM", .create = &Make<CBOM>, .needs = kAnyKeys},
    {.id = ALG_COM, .name = "COM", .create = &MakeCOM, .needs = kComTraining, .order = O::None,
     .reports = "every occurrence, from several threads", .threadedReports = true},
    {.id = ALG_DATBOM, .name = "DatBOM", .create = &Make<CDatBOM>, .needs = kSomeKeys},
    {.id = ALG_DTM, .name = "DTM", .create = &Make<CDTM>, .needs = kNoEmptyKey},
    {.id = ALG_GMSM, .name = "GMSM", .create = &Make<CGMSM>, .needs = kGmsmTables},
    {.id = ALG_GROUPMATCH, .name = "GroupMatch", .create = &Make<CGroupMatch>, .needs = kAnyKeys, .order = O::None},
    {.id = ALG_HASHMATCH, .name = "HashMatch", .create = &Make<CHashMatch>, .needs = kAnyKeys,
     .reportedBytes = &FourBytePrefix, .mapping = M::Prefix4Aligned, .order = O::PosAsc,
     .reports = "4-byte prefixes at offsets that are multiples of 4"},
    {.id = ALG_IWM, .name = "IWM", .create = &Make<CIWM>, .needs = kThreeByteBlocks, .order = O::EndIdx,
     .reports = "every occurrence by end"},
    {.id = ALG_IMPRSOG2, .name = "ImprSOG2", .create = &Make<CImprSOG2>, .needs = kFourByteWindows,
     .order = O::PosAsc, .simd = true},
    {.id = ALG_INTEGERMATCH, .name = "IntegerMatch", .create = &Make<CIntegerMatch>, .needs = kAnyKeys,
     .mapping = M::TwoByteEven, .order = O::PosIdxAsc, .reports = "2-byte keys at even offsets, the highest equal index"},
    {.id = ALG_LDM, .name = "LDM", .create = &Make<CLDM>, .needs = kNoEmptyKey, .reportAt = ReportAt::End,
     .mapping = M::EndWindows, .order = O::None,
     .reports = "end + 1 of occurrences met from its windows, the highest equal index"},
    {.id = ALG_MAPBOM, .name = "MapBOM", .create = &Make<CMapBOM>, .needs = kAnyKeys, .reportedBytes = &LowSixteenBits,
     .mapping = M::Length16, .reports = "every occurrence, lengths cut to 16 bits"},
    {.id = ALG_NOCASEBOM, .name = "NocaseBOM", .create = &Make<CNocaseBOM>, .needs = kAnyKeys,
     .mapping = M::AsciiFolded, .reports = "every occurrence, ASCII letters folded"},
    {.id = ALG_SOG2, .name = "SOG2", .create = &Make<CSOG2>, .needs = kFourByteWindows, .order = O::PosIdxAsc,
     .simd = true},
    {.id = ALG_SUFFTRIEMATCH, .name = "SuffTrieMatch", .create = &Make<CSuffTrieMatch>, .needs = kSomeKeys},
    {.id = ALG_URLMATCH, .name = "UrlMatch", .create = &MakeUrlMatch, .needs = kAnyKeys,
     .reportAt = ReportAt::WholeText, .mapping = M::WholeText,
     .reports = "patterns equal to the whole text (up to a zero byte), at 0"},
    {.id = ALG_WM, .name = "WM", .create = &Make<CWM>, .needs = kThreeByteBlocks, .order = O::EndIdx,
     .reports = "every occurrence by end"},
    // The reference engine reports what AC reports, in AC's order.
    {.id = ALG_HYPERSCAN, .name = "Hyperscan", .create = &Make<CHyperscan>, .needs = kHyperscanLiterals,
     .mapping = M::EmptyAfterByte, .order = O::EndLongestIdx, .reports = "every occurrence by end, longest first",
     .reference = true},
    // The SIMD filters report what brute force reports, in its order.
    {.id = ALG_TEDDY, .name = "Teddy", .create = &Make<CTeddy>, .needs = kAnyKeys, .order = O::PosIdxAsc,
     .simd = true},
    {.id = ALG_FDR, .name = "FDR", .create = &Make<CFDR>, .needs = kAnyKeys, .order = O::PosIdxAsc, .simd = true},
    {.id = ALG_DFC, .name = "DFC", .create = &Make<CDFC>, .needs = kAnyKeys, .order = O::PosIdxAsc},
};

// FindInfo uses a built-in id as the index into kTable, so a row out of place would answer for
// another algorithm. Running this at compile time turns such a slip into a build error.
constexpr bool RowsInIdOrder() {
    for (int i = 0; i < ALG_COUNT; ++i)
        if (kTable[i].id != i) return false;
    return true;
}
// The order check stops at ALG_COUNT, so a surplus row at the end is caught only here.
static_assert(std::size(kTable) == ALG_COUNT, "one row per algorithm");
static_assert(RowsInIdOrder(), "rows in id order");

// Plugins' rows, in load order, with what their rows point at. A deque, so
// that a row's address never changes once handed out.
struct PluginRow {
    // After registration its name and path pointers refer to the strings below in this same
    // object. A copied or moved row could therefore point into the old one, so rows must be filled
    // and left in place.
    AlgorithmInfo info;
    std::string name, path, sha256;
    // A std::function can carry state, which the plain pointer in AlgorithmInfo cannot, so the
    // factory lives here.
    std::function<CPatternMatcher*()> create;
};
// The list is built on the first call, so it exists even if another static initializer asks for
// it. That first construction is thread-safe by the language; later additions have no lock.
std::deque<PluginRow>& Plugins() {
    static std::deque<PluginRow> rows;
    return rows;
}

}  // namespace

const AlgorithmInfo* AlgorithmTable() { return kTable; }

// Strict comparisons keep the first of equal lengths: 5, 3, 9, 3 gives shortest 3 at index 1 and
// longest 9 at index 2. An index of -1 means nothing seen yet, so a key of length 0 needs no
// special value. With a count of 0 or less, lengths is not read.
KeySetFacts FactsOf(int count, const int* lengths) {
    KeySetFacts f;
    f.count = count > 0 ? count : 0;
    for (int i = 0; i < f.count; ++i) {
        if (f.shortestIndex < 0 || lengths[i] < f.shortest) f.shortest = lengths[i], f.shortestIndex = i;
        if (f.longestIndex < 0 || lengths[i] > f.longest) f.longest = lengths[i], f.longestIndex = i;
    }
    return f;
}

// The tests run in a fixed order and the first failure is returned, so a set with several problems
// shows just one. Under kGmsmTables, lengths 300 and 40,000 yield ShortestTooLong, although the
// longest is out of bounds too. A maximum of 0 switches its test off. runnerOnly is not looked at
// here; telling the two kinds of bounds apart is up to the caller.
NeedUnmet CheckNeeds(const SetNeeds& n, const KeySetFacts& f, long long dataBytes) {
    if (f.count == 0 && n.nonEmpty) return NeedUnmet::NoKey;
    if (f.count > 0) {  // without keys, none is too short or too long
        if (f.shortest < n.shortestMin) return NeedUnmet::ShortestTooShort;
        if (n.shortestMax > 0 && f.shortest > n.shortestMax) return NeedUnmet::ShortestTooLong;
        if (n.longestMax > 0 && f.longest > n.longestMax) return NeedUnmet::LongestTooLong;
    }
    // The data bound applies without keys as well. An unknown size, passed as -1, can never exceed
    // it.
    if (n.dataMax > 0 && dataBytes > n.dataMax) return NeedUnmet::DataTooLong;
    return NeedUnmet::None;
}

const AlgorithmInfo* FindInfo(AlgorithmId id) {
    if (id >= 0 && id < ALG_COUNT) return &kTable[id];
    // Computed before the range test, in unsigned arithmetic, so a small or negative id wraps
    // without undefined behaviour; the next line then discards it. Id 1002 gives k = 2.
    const size_t k = static_cast<size_t>(id) - static_cast<size_t>(kFirstPluginId);
    return id >= kFirstPluginId && k < Plugins().size() ? &Plugins()[k].info : nullptr;
}

// Because of the fallback, a caller cannot tell an unknown id from BOM here; FindInfo's null makes
// that distinction.
const AlgorithmInfo& InfoOf(AlgorithmId id) {
    const AlgorithmInfo* row = FindInfo(id);
    return row != nullptr ? *row : kTable[ALG_BOM];
}

// The ids are not contiguous, since plugins start at kFirstPluginId, so callers should loop over
// this list rather than count upwards. It is a snapshot: a plugin registered later is not in it.
std::vector<AlgorithmId> AllAlgorithms() {
    std::vector<AlgorithmId> ids;
    for (const AlgorithmInfo& row : kTable) ids.push_back(row.id);
    for (const PluginRow& p : Plugins()) ids.push_back(p.info.id);
    return ids;
}

// The strings are copied into the row first, and the pointers are then taken from those copies,
// not from the parameters. The text behind row.reports and row.needs.why is not copied, so it must
// live as long as the registry is read.
AlgorithmId RegisterPlugin(AlgorithmInfo row, const std::string& name, const std::string& path,
                           const std::string& sha256, std::function<CPatternMatcher*()> create) {
    PluginRow& p = Plugins().emplace_back();
    p.name = name;
    p.path = path;
    p.sha256 = sha256;
    p.create = std::move(create);
    // This overwrites the whole info, so it has to come before the fields set below.
    p.info = row;
    // The new row is already counted, hence the - 1: the first plugin gets 1000, the third 1002.
    p.info.id = kFirstPluginId + static_cast<AlgorithmId>(Plugins().size() - 1);
    p.info.name = p.name.c_str();
    p.info.create = nullptr;
    p.info.pluginPath = p.path.c_str();
    p.info.pluginSha256 = p.sha256.c_str();
    return p.info.id;
}

// Plugin ids are handled first because their rows carry a null create, which the last line would
// call. An id past the last plugin falls through to InfoOf and so yields a BOM matcher.
CPatternMatcher* CreateMatcher(AlgorithmId id) {
    if (id >= kFirstPluginId) {
        const size_t k = static_cast<size_t>(id - kFirstPluginId);
        if (k < Plugins().size()) return Plugins()[k].create();
    }
    return InfoOf(id).create();
}

// Unlike InfoOf, an unknown id does not borrow BOM's name, so an empty result marks it.
std::string GetAlgorithmName(AlgorithmId id) {
    const AlgorithmInfo* row = FindInfo(id);
    return row != nullptr ? row->name : "";
}

// These codes are not AlgorithmIds: WM is 1 here but 20 in the table. No SetNeeds are checked
// either, so the caller must pick a code whose matcher accepts the group's keys, such as none
// under 3 bytes for WM.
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

// The first match wins and built-ins come first, so a plugin that shares a built-in's name is
// reachable only by its id.
AlgorithmId FindAlgorithm(const std::string& name) {
    // Every id in this list has a row, so FindInfo's result is used without a null test.
    for (AlgorithmId id : AllAlgorithms())
        if (name == FindInfo(id)->name) return id;
    return -1;
}
