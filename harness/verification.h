// What each algorithm reports, and the check of a report list against it.
//
// Every algorithm reports the occurrences of its keywords in a text, but not
// all of them report every occurrence as brute force does: some report end
// offsets, some only offsets of a given alignment, some fold case. Each
// algorithm's registry row states it (its mapping, order and report words);
// Expect turns the exact occurrences into the reports an algorithm must give,
// and Compare counts how a report list differs from them. The runner verifies every pass of a test with it,
// the tests every case of the shared vectors and the differential harness.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "registry/registry.h"

namespace verification {

struct Report {
    int index;  // pattern index (or, in the runner, the keyword file's id)
    int pos;
    bool operator==(const Report&) const = default;
};
using Reports = std::vector<Report>;
using PatternSet = std::vector<std::string>;  // raw bytes, any values

// What an algorithm reports and in which order are facts of its registry row
// (registry/registry.h); these names read them in this namespace.
using Mapping = ReportMapping;
using Order = ReportOrder;

// The row of id (BOM's for an id no algorithm has, as the registry does).
inline const AlgorithmInfo& SemanticsOf(AlgorithmId id) { return InfoOf(id); }

// Whether Init must accept set: the set meets the row's needs (bounds that
// are the runner's alone aside).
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
// before the last window's end must be there. tests/support/ldm_model.h gives its exact list.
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

}  // namespace verification
