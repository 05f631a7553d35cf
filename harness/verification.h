// What each algorithm reports, and the check of a report list against it.
//
// Every algorithm reports the occurrences of its keywords in a text, but not
// all of them report every occurrence as brute force does: some report end
// offsets, some only offsets of a given alignment, some fold case. One row
// per algorithm (kSemantics) states it; Expect turns the exact occurrences
// into the reports an algorithm must give, and Compare counts how a report
// list differs from them. The runner verifies every pass of a test with it,
// the tests every case of the shared vectors and the differential harness.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/registry/registry.h"

namespace verification {

struct Report {
    int index;  // pattern index (or, in the runner, the keyword file's id)
    int pos;
    bool operator==(const Report&) const = default;
};
using Reports = std::vector<Report>;
using PatternSet = std::vector<std::string>;  // raw bytes, any values

// The sets Init accepts; it refuses every other one.
enum class Serves : std::uint8_t {
    Any,
    NonEmptySet,           // at least one pattern
    EveryPatternNonEmpty,  // at least one pattern, none of length 0
    NoEmptyPattern,        // no pattern of length 0 (the empty set included)
    AtLeast3,              // at least one pattern, none shorter than 3 bytes
    AtLeast4,              // at least one pattern, none shorter than 4 bytes
    Gmsm,                  // empty, or shortest 2..255 bytes and none above 32767
};

// How an exact occurrence (index, start) becomes a report.
enum class Mapping : std::uint8_t {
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
    EndWindows,         // bounded: see Expect (end + 1, highest equal index, windows)
};

// The order of the reports.
enum class Order : std::uint8_t {
    None,              // any order
    PosAsc,            // positions never decrease; any order at one position
    PosIdxAsc,         // position, then index ascending
    PosIdxDesc,        // position ascending, then index descending
    EndLongestIdx,     // end offset, then the longer pattern, then index ascending
    EndIdx,            // end offset, then index ascending
};

struct Semantics {
    AlgorithmId id;
    Serves serves;
    Mapping mapping;
    Order order;
    bool simd;            // SIMD kernels picked in Init: tests run every path
    const char* reports;  // the same, in words
};

inline constexpr Semantics kSemantics[ALG_COUNT] = {
    {ALG_AC, Serves::NonEmptySet, Mapping::EmptyAfterByte, Order::EndLongestIdx, false,
     "every occurrence by end, longest first; an empty pattern after each byte"},
    {ALG_BANDBOM, Serves::EveryPatternNonEmpty, Mapping::Exact, Order::PosIdxDesc, false, "every occurrence"},
    {ALG_BDM, Serves::EveryPatternNonEmpty, Mapping::Exact, Order::PosIdxDesc, false, "every occurrence"},
    {ALG_BF, Serves::Any, Mapping::Exact, Order::PosIdxAsc, false, "every occurrence (the definition)"},
    {ALG_BOM, Serves::Any, Mapping::Exact, Order::PosIdxDesc, false, "every occurrence"},
    {ALG_COM, Serves::Any, Mapping::Exact, Order::None, false, "every occurrence, from several threads"},
    {ALG_DATBOM, Serves::NonEmptySet, Mapping::Exact, Order::PosIdxDesc, false, "every occurrence"},
    {ALG_DTM, Serves::EveryPatternNonEmpty, Mapping::Exact, Order::PosIdxDesc, false, "every occurrence"},
    {ALG_GMSM, Serves::Gmsm, Mapping::Exact, Order::PosIdxDesc, false, "every occurrence"},
    {ALG_GROUPMATCH, Serves::Any, Mapping::Exact, Order::None, false, "every occurrence"},
    {ALG_HASHMATCH, Serves::Any, Mapping::Prefix4Aligned, Order::PosAsc, false,
     "4-byte prefixes at offsets that are multiples of 4"},
    {ALG_IWM, Serves::AtLeast3, Mapping::Exact, Order::EndIdx, false, "every occurrence by end"},
    {ALG_IMPRSOG2, Serves::AtLeast4, Mapping::Exact, Order::PosAsc, true, "every occurrence"},
    {ALG_INTEGERMATCH, Serves::Any, Mapping::TwoByteEven, Order::PosIdxAsc, false,
     "2-byte keys at even offsets, the highest equal index"},
    {ALG_LDM, Serves::EveryPatternNonEmpty, Mapping::EndWindows, Order::None, false,
     "end + 1 of occurrences met from its windows, the highest equal index"},
    {ALG_MAPBOM, Serves::Any, Mapping::Length16, Order::PosIdxDesc, false,
     "every occurrence, lengths cut to 16 bits"},
    {ALG_NOCASEBOM, Serves::Any, Mapping::AsciiFolded, Order::PosIdxDesc, false,
     "every occurrence, ASCII letters folded"},
    {ALG_SOG2, Serves::AtLeast4, Mapping::Exact, Order::PosIdxAsc, true, "every occurrence"},
    {ALG_SUFFTRIEMATCH, Serves::NonEmptySet, Mapping::Exact, Order::PosIdxDesc, false, "every occurrence"},
    {ALG_URLMATCH, Serves::Any, Mapping::WholeText, Order::PosIdxDesc, false,
     "patterns equal to the whole text (up to a zero byte), at 0"},
    {ALG_WM, Serves::AtLeast3, Mapping::Exact, Order::EndIdx, false, "every occurrence by end"},
    // The reference engine reports what AC reports, in AC's order.
    {ALG_HYPERSCAN, Serves::NoEmptyPattern, Mapping::EmptyAfterByte, Order::EndLongestIdx, false,
     "every occurrence by end, longest first"},
};

constexpr bool RowsInIdOrder() {
    for (int i = 0; i < ALG_COUNT; ++i)
        if (kSemantics[i].id != i) return false;
    return true;
}
static_assert(RowsInIdOrder(), "one row per algorithm, in id order");

// The row of id (BOM's for an id outside the table, as the registry does).
const Semantics& SemanticsOf(AlgorithmId id);

// Whether Init must accept set.
bool Serves(AlgorithmId id, const PatternSet& set);

// The exact occurrences of a set, by position then index ascending, as brute
// force gives them. Built once per set; Find may be called for any number of
// texts. Runs on Hyperscan's literal matcher (empty patterns are added by
// hand: one at every offset), falling back to a plain search of each pattern
// when the library cannot build the set.
class ExactReference {
public:
    ExactReference();
    ~ExactReference();
    ExactReference(const ExactReference&) = delete;
    ExactReference& operator=(const ExactReference&) = delete;

    void Build(const PatternSet& set);
    Reports Find(const unsigned char* text, size_t length) const;
    // The compiled database as bytes, for another process of this build to
    // take up with BuildFrom instead of compiling the set again ("" when no
    // database was compiled).
    std::string Serialized() const;
    // What Build(set) makes, from bytes that Serialized gave for that very
    // set; bytes that cannot be read (or "") make it Build(set).
    void BuildFrom(const PatternSet& set, const std::string& bytes);

private:
    struct Engine;
    std::unique_ptr<Engine> m_engine;
};

// Find on a one-off set.
Reports ExactOccurrences(const PatternSet& set, const std::string& text);

// What one algorithm must report on a text.
struct Expectation {
    Order order = Order::None;
    Reports want;  // the reports in the algorithm's order (EndWindows: those it must give)
    // EndWindows only: the only reports it may give, sorted by (pos, index);
    // repeats allowed.
    bool bounded = false;
    Reports allowed;
};

// The expectation for id on (set, text), from exact = the set's exact
// occurrences in text (ExactReference). Mappings that need other occurrences
// (AsciiFolded, Length16 with a pattern of 64 KiB or more, Prefix4Aligned)
// compute them from set and text.
//
// EndWindows (LDM) is checked within bounds: windows of the shortest length
// m end at m-1, 2m-1, ... while they leave room for the longest pattern M;
// every report must be an occurrence given by its end + 1 and the highest
// index among equal patterns, and every such occurrence that starts at or
// before the last window's end must be there. LdmModel gives its exact list.
Expectation Expect(AlgorithmId id, const PatternSet& set, const unsigned char* text, size_t length,
                   const Reports& exact);

// Replaces every index of the expectation by keys[index] (the runner's
// keyword ids); the order stays the one the indexes gave.
void MapKeys(Expectation& e, const std::vector<int>& keys);

// How a report list differs from an expectation.
struct Tally {
    long long missing = 0;     // expected reports absent (counted with repeats)
    long long extra = 0;       // reports not expected (counted with repeats)
    long long misordered = 0;  // reports out of the algorithm's order
    bool Ok() const { return missing == 0 && extra == 0 && misordered == 0; }
    Tally& operator+=(const Tally& o) {
        missing += o.missing;
        extra += o.extra;
        misordered += o.misordered;
        return *this;
    }
};

// Compares got with e: one pass over both when they agree.
Tally Compare(const Expectation& e, const Report* got, size_t count);
inline Tally Compare(const Expectation& e, const Reports& got) { return Compare(e, got.data(), got.size()); }

// "ok", or "-3/+1" (missing/extra), "~2" (reports out of order), or both.
std::string TallyText(const Tally& t);

// LDM's exact report list on a small text, written with plain substring
// tests (quadratic: for tests).
Reports LdmModel(const PatternSet& set, const std::string& text);

}  // namespace verification
