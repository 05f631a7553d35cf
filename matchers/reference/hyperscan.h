// CHyperscan (Hyperscan, id 21): the field's reference engine, Intel's
// Hyperscan library, beside the twenty-one algorithms so that every other
// figure can be read as a ratio measured in the same run. It is not among
// the wizard's algorithms; the command line (--algs Hyperscan) and the
// benchmarks run it.
//   Init  -> compiles the keywords as literals into a block-mode database
//            (hs_compile_lit_multi, pattern index as id) and allocates its
//            scratch; returns database size + scratch size in bytes (capped
//            at INT_MAX). An empty set builds nothing and returns 0. -1, with
//            one "Hyperscan Init Error: ..." line on stdout, for null arrays,
//            a pattern of length 0 (the library takes no empty literal), a
//            processor the library cannot run on, or a set it refuses to
//            compile; prints "Hyperscan Database Size: <db> Scratch Size:
//            <scratch>" after a successful build. A pattern longer than the
//            library's 16,000-byte literal limit is compiled as its last
//            16,000 bytes and the rest is compared at each match; those
//            copied heads, like the held reports below, are not counted.
//   Scan  -> reports (index, start offset) of every occurrence, exactly as AC
//            does: by ascending end offset, at one end byte the longest
//            pattern first, equal patterns by ascending index. The library
//            delivers one end offset's matches in its own order, so they are
//            held until the end offset moves on and then sorted; a pattern
//            that no other can end with (neither is the other's suffix) is
//            reported at once, and one that only its equals can end with is
//            reported at once with them. Returns
//            length after a full scan, 0 for a length of 0 or less, when
//            nothing is built, or as soon as the callback returns a negative
//            value (the scan stops there); a library scan error prints
//            "Hyperscan Scan Error: <code>" and returns 0. Not for two
//            threads at once: the scratch and the held reports are the
//            object's. The held reports take one slot per pattern, set
//            aside in Init, and a few ints per pattern say which end alone
//            or with their equals only; neither is counted in its figure.
#pragma once

#include <string>
#include <vector>

#include "core/pattern_matcher/pattern_matcher.h"

struct hs_database;
struct hs_scratch;

class CHyperscan : public CPatternMatcher {
public:
    enum : unsigned char { kEndsHeld, kEndsAlone, kEndsEqual };  // m_ends
    CHyperscan() = default;
    ~CHyperscan() override;
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;
    int Init(int count, int* lengths, unsigned char** patterns) override;

private:
    // A held report as one number whose ascending order is the report order
    // at one end offset: the longer pattern first, then the lower index.
    typedef unsigned long long Held;
    struct ScanContext;
    static int OnMatch(unsigned int id, unsigned long long from, unsigned long long to, unsigned int flags,
                       void* context);
    // Any other report than OnMatch's common one: flushes, compares a
    // head, holds or reports.
    [[gnu::noinline]] static int Hold(unsigned int id, unsigned long long to, ScanContext& ctx);
    static int ReportEqual(unsigned int id, unsigned long long to, ScanContext& ctx);
    static bool Flush(ScanContext& ctx);
    static int Ignore(int, int, void*) { return 0; }
    void Clear();

    hs_database* m_db = nullptr;
    hs_scratch* m_scratch = nullptr;
    bool m_built = false;          // Init succeeded (an empty set included)
    std::vector<int> m_lengths;    // turns an end offset into a start offset
    std::vector<Held> m_held;      // slots for the current end offset's reports, one per pattern
    // By pattern, how its reports are passed on: at once when no other
    // pattern can end where it ends; with its equal ones (m_groupOf's group,
    // m_members from m_groupFirst[g] to m_groupFirst[g + 1], ascending) when
    // only they can; else held.
    std::vector<unsigned char> m_ends;
    std::vector<int> m_groupOf;  // -1: in no group
    std::vector<int> m_groupFirst;
    std::vector<int> m_members;
    std::vector<unsigned long long> m_groupEnd;  // by group, during a scan
    bool m_longPatterns = false;   // some pattern has a head compared at each match
    std::vector<std::string> m_heads;  // bytes before the compiled tail of an overlong pattern
};
