/*
 * Works out which reports an algorithm should give for a pattern set and a text, and counts how
 * its real reports differ. ExactReference finds the exact occurrences with Hyperscan, or by plain
 * search where the library cannot serve, sorted by position and then index. Expect reshapes them
 * by the mapping, order and subset flag of the algorithm's AlgorithmInfo, MapKeys can then replace
 * pattern indexes by the caller's keys, and Compare tallies the reports received. A bounded
 * Expectation holds what must appear and what may appear, and ignores order; otherwise want is the
 * complete list in its expected sequence.
 */
#include "harness/verification.h"

#include <hs/hs.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace verification {

namespace {

// Sorts and the merging walks in Compare must share this order. Two reports with neither before
// the other agree in both position and index.
bool ByPosIndex(const Report& a, const Report& b) { return a.pos != b.pos ? a.pos < b.pos : a.index < b.index; }

// An empty set gives SIZE_MAX, so a caller that computes with the result has to rule that out
// first, as EndWindows does.
size_t Shortest(const PatternSet& set) {
    size_t m = SIZE_MAX;
    for (const std::string& p : set) m = std::min(m, p.size());
    return m;
}

size_t Longest(const PatternSet& set) {
    size_t m = 0;
    for (const std::string& p : set) m = std::max(m, p.size());
    return m;
}

// The library's limit on one literal; longer patterns are compiled as their
// tails and their heads compared at each match.
constexpr size_t kMaxLiteral = 16000;

}  // namespace

// Asks CheckNeeds about the pattern lengths alone; runnerOnly needs are not tested here and count
// as served. Lengths are capped at INT_MAX so that the cast cannot turn a huge one negative.
bool Serves(AlgorithmId id, const PatternSet& set) {
    const SetNeeds& needs = SemanticsOf(id).needs;
    if (needs.runnerOnly) return true;
    std::vector<int> lengths;
    lengths.reserve(set.size());
    for (const std::string& p : set) lengths.push_back(static_cast<int>(std::min<size_t>(p.size(), INT_MAX)));
    return CheckNeeds(needs, FactsOf(static_cast<int>(lengths.size()), lengths.data()), -1) == NeedUnmet::None;
}

// ---------------------------------------------------------------- reference

struct ExactReference::Engine {
    // A copy, because OnMatch and the plain search read the patterns after Build has returned,
    // when the caller's set may be gone.
    PatternSet set;
    std::vector<int> empties;  // indexes of the patterns of length 0
    hs_database_t* db = nullptr;
    // hs_scan writes into its scratch, so although Find is const, two threads must not call it on
    // one reference at the same time.
    mutable hs_scratch_t* scratch = nullptr;

    ~Engine() {
        if (scratch != nullptr) hs_free_scratch(scratch);
        if (db != nullptr) hs_free_database(db);
    }
};

// Constructor and destructor are defined here because destroying the Engine needs its complete
// type.
ExactReference::ExactReference() = default;
ExactReference::~ExactReference() = default;

// Failure is not reported: db stays null and Find falls back to plain search, slower but with the
// same result.
void ExactReference::Build(const PatternSet& set) {
    m_engine = std::make_unique<Engine>();
    Engine& e = *m_engine;
    e.set = set;
    std::vector<const char*> exprs;
    std::vector<size_t> lens;
    std::vector<unsigned> ids;
    for (size_t i = 0; i < set.size(); ++i) {
        if (set[i].empty()) {
            // Empty patterns are not given to the library; Find adds their occurrences itself.
            e.empties.push_back(static_cast<int>(i));
            continue;
        }
        // A pattern of 16010 bytes has a head of 10: bytes 10 to 16009 are compiled, and OnMatch
        // compares the first 10. The id stays the index in the set, gaps from empty patterns
        // included.
        const size_t head = set[i].size() > kMaxLiteral ? set[i].size() - kMaxLiteral : 0;
        exprs.push_back(set[i].data() + head);
        lens.push_back(set[i].size() - head);
        ids.push_back(static_cast<unsigned>(i));
    }
    // A processor the library does not support is caught here, before a compile is tried.
    if (exprs.empty() || hs_valid_platform() != HS_SUCCESS) return;
    hs_compile_error_t* error = nullptr;
    // The null flags mean zero for each pattern: case counts, and a pattern is reported at each
    // place it ends, not just once.
    if (hs_compile_lit_multi(exprs.data(), nullptr, ids.data(), lens.data(), static_cast<unsigned>(exprs.size()),
                             HS_MODE_BLOCK, nullptr, &e.db, &error) != HS_SUCCESS) {
        if (error != nullptr) hs_free_compile_error(error);
        e.db = nullptr;
        return;
    }
    // A database without scratch cannot scan, so it is dropped; a db that is not null therefore
    // means both are ready.
    if (hs_alloc_scratch(e.db, &e.scratch) != HS_SUCCESS) {
        hs_free_database(e.db);
        e.db = nullptr;
        e.scratch = nullptr;
    }
}

// An empty result stands for no database or a failed copy, and BuildFrom answers it with a full
// Build.
std::string ExactReference::Serialized() const {
    if (!m_engine || m_engine->db == nullptr) return "";
    char* bytes = nullptr;
    size_t length = 0;
    if (hs_serialize_database(m_engine->db, &bytes, &length) != HS_SUCCESS) return "";
    std::string out;
    // The exception is held here so that the library's buffer is still freed below.
    try {
        out.assign(bytes, length);
    } catch (const std::bad_alloc&) {
        out.clear();
    }
    // The library allocates this buffer with malloc unless another allocator was set, hence free
    // and not delete.
    std::free(bytes);
    return out;
}

// bytes must come from Serialized over the same patterns in the same order: the ids inside are
// indexes into set, and nothing here checks that they fit.
void ExactReference::BuildFrom(const PatternSet& set, const std::string& bytes) {
    if (bytes.empty()) return Build(set);
    m_engine = std::make_unique<Engine>();
    Engine& e = *m_engine;
    e.set = set;
    for (size_t i = 0; i < set.size(); ++i)
        if (set[i].empty()) e.empties.push_back(static_cast<int>(i));
    // Scratch is tried only once the database exists. If either step fails, Build replaces the
    // engine, whose destructor releases what was obtained; e is dangling from then on.
    if (hs_deserialize_database(bytes.data(), bytes.size(), &e.db) != HS_SUCCESS ||
        hs_alloc_scratch(e.db, &e.scratch) != HS_SUCCESS)
        Build(set);
}

namespace {

struct FindContext {
    const PatternSet* set;
    const unsigned char* text;
    Reports* out;
    bool lost;
};

// Only the end of a match is used, and the start is worked out from the pattern's length: "she" in
// "ushers" ends at 4, so it starts at 1. Returning 0 lets the scan go on.
int OnMatch(unsigned int id, unsigned long long, unsigned long long to, unsigned int, void* context) {
    auto& c = *static_cast<FindContext*>(context);
    const std::string& p = (*c.set)[id];
    // A long pattern's compiled tail can end before its head fits.
    if (to < p.size()) return 0;
    const size_t start = static_cast<size_t>(to) - p.size();
    if (p.size() > kMaxLiteral && std::memcmp(c.text + start, p.data(), p.size() - kMaxLiteral) != 0) return 0;
    try {
        c.out->push_back({static_cast<int>(id), static_cast<int>(start)});
    } catch (const std::bad_alloc&) {
        // An exception must not unwind through the C library, so the loss is noted and Find throws
        // in its place.
        c.lost = true;
        return 1;  // stops the scan
    }
    return 0;
}

}  // namespace

// Overlapping occurrences are included, and before any Build the result is empty. Positions are
// stored as int, so the text must not exceed INT_MAX bytes.
Reports ExactReference::Find(const unsigned char* text, size_t length) const {
    Reports out;
    if (!m_engine) return out;
    const Engine& e = *m_engine;
    bool scanned = false;
    if (e.db != nullptr) {
        FindContext c{&e.set, text, &out, false};
        const hs_error_t r = hs_scan(e.db, reinterpret_cast<const char*>(text), static_cast<unsigned>(length), 0,
                                     e.scratch, &OnMatch, &c);
        // Tested before the status: a scan stopped by the callback does not return success either,
        // and would otherwise lead into the plain search.
        if (c.lost) throw std::bad_alloc();
        scanned = r == HS_SUCCESS;
        // Matches from a scan that broke off are dropped, or the plain search would add them a
        // second time.
        if (!scanned) out.clear();
    }
    if (!scanned) {
        // The library could not build or scan the set: each pattern on its own.
        const std::string_view t(reinterpret_cast<const char*>(text), length);
        for (size_t i = 0; i < e.set.size(); ++i) {
            const std::string& p = e.set[i];
            if (p.empty()) continue;
            // Resumes one byte on, not after the match, so overlaps are found: "aa" in "aaa" gives
            // 0 and 1.
            for (size_t at = t.find(p); at != std::string_view::npos; at = t.find(p, at + 1))
                out.push_back({static_cast<int>(i), static_cast<int>(at)});
        }
    }
    // An empty pattern occurs at every offset of the text (not after its end).
    for (int i : e.empties)
        for (size_t k = 0; k < length; ++k) out.push_back({i, static_cast<int>(k)});
    // The library reports matches by where they end, and the empty patterns were appended last, so
    // the order has to be made here.
    std::sort(out.begin(), out.end(), ByPosIndex);
    return out;
}

Reports ExactOccurrences(const PatternSet& set, const std::string& text) {
    ExactReference r;
    r.Build(set);
    return r.Find(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// ---------------------------------------------------------------- mappings

namespace {

// memcpy allows an unaligned p. The value depends on the machine's byte order, which is harmless
// because patterns and text are loaded alike.
std::uint32_t Load32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Cannot be derived from the exact occurrences, as only the first 4 bytes count: "abcdef" is
// reported where the text has "abcdxx". Shorter patterns are left out, and only offsets 0, 4, 8
// and so on are tried.
Reports Prefix4Aligned(const PatternSet& set, const unsigned char* text, size_t n) {
    // Each 4-byte prefix with its patterns in index order; a bit per low
    // 16 bits skips most offsets without a lookup.
    std::unordered_map<std::uint32_t, std::vector<int>> byPrefix;
    std::vector<bool> seen(65536, false);
    for (size_t i = 0; i < set.size(); ++i) {
        if (set[i].size() < 4) continue;
        const std::uint32_t k = Load32(reinterpret_cast<const unsigned char*>(set[i].data()));
        byPrefix[k].push_back(static_cast<int>(i));
        seen[k & 0xffff] = true;
    }
    Reports out;
    for (size_t p = 0; p + 4 <= n; p += 4) {
        const std::uint32_t k = Load32(text + p);
        if (!seen[k & 0xffff]) continue;
        const auto it = byPrefix.find(k);
        if (it == byPrefix.end()) continue;
        for (int i : it->second) out.push_back({i, static_cast<int>(p)});
    }
    return out;
}

// Keeps one report per even position, the highest index: equal patterns 1 and 4 at offset 6 give
// just 4. exact must be sorted by position, since only the last kept report is compared.
Reports TwoByteEven(const PatternSet& set, const Reports& exact) {
    Reports out;
    for (const Report& r : exact) {
        if (set[static_cast<size_t>(r.index)].size() != 2 || r.pos % 2 != 0) continue;
        if (!out.empty() && out.back().pos == r.pos) {
            out.back().index = std::max(out.back().index, r.index);
        } else {
            out.push_back(r);
        }
    }
    return out;
}

std::string_view UpToZero(const char* s, size_t n) {
    const void* z = std::memchr(s, 0, n);
    return std::string_view(s, z != nullptr ? static_cast<size_t>(static_cast<const char*>(z) - s) : n);
}

// The text and each pattern are cut at their first zero byte and must then be equal, so a match
// has position 0.
Reports WholeText(const PatternSet& set, const unsigned char* text, size_t n) {
    const std::string_view key = UpToZero(reinterpret_cast<const char*>(text), n);
    Reports out;
    for (size_t i = 0; i < set.size(); ++i)
        if (UpToZero(set[i].data(), set[i].size()) == key) out.push_back({static_cast<int>(i), 0});
    return out;
}

// Folds A to Z alone, whatever the locale; other bytes keep their value.
char FoldByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Folding changes no length, so positions and indexes found in the copies hold for the originals.
Reports AsciiFolded(const PatternSet& set, const unsigned char* text, size_t n) {
    PatternSet folded = set;
    for (std::string& p : folded)
        for (char& c : p) c = FoldByte(c);
    std::string t(reinterpret_cast<const char*>(text), n);
    for (char& c : t) c = FoldByte(c);
    return ExactOccurrences(folded, t);
}

// Takes each length modulo 65536: a pattern of 65540 bytes is searched as its first 4, and one of
// 65536 becomes empty and occurs at each offset.
Reports Length16(const PatternSet& set, const unsigned char* text, size_t n, const Reports& exact) {
    if (Longest(set) < 65536) return exact;
    PatternSet taken;
    for (const std::string& p : set) taken.push_back(p.substr(0, p.size() % 65536));
    ExactReference r;
    r.Build(taken);
    return r.Find(text, n);
}

// For each pattern, whether no later pattern equals it.
std::vector<bool> HighestOfEqual(const PatternSet& set) {
    std::vector<bool> highest(set.size(), true);
    std::unordered_map<std::string_view, size_t> last;
    for (size_t i = 0; i < set.size(); ++i) {
        // When the text is already known, the earlier holder loses its mark and the newcomer takes
        // its place: "a", "b", "a" gives false, true, true.
        auto [it, fresh] = last.try_emplace(std::string_view(set[i]), i);
        if (!fresh) {
            highest[it->second] = false;
            it->second = i;
        }
    }
    return highest;
}

// Reports carry the offset just past the match. Each occurrence of the highest of equal patterns
// is allowed, but only those starting no later than the last window's end are required. With an
// empty set or an empty pattern both lists stay empty, so anything reported counts as extra.
void EndWindows(const PatternSet& set, size_t n, const Reports& exact, Expectation& e) {
    e.bounded = true;
    if (set.empty() || Shortest(set) == 0) return;
    // With m = 3, M = 5 and n = 20, (20 - 5 - 2) / 3 is 4 and the last end is 4 * 3 + 2 = 14; the
    // next, 17, would leave too little room for 5 bytes. Below n = 7 the result is -1, which
    // requires nothing and keeps the unsigned subtraction from wrapping.
    const size_t m = Shortest(set), M = Longest(set);
    // The end of the last window: windows end at m-1, 2m-1, ... while the
    // longest pattern still fits after the window's end.
    const long long lastEnd =
        n >= M + m - 1 ? static_cast<long long>(((n - M - (m - 1)) / m) * m + m - 1) : -1;
    const std::vector<bool> highest = HighestOfEqual(set);
    for (const Report& r : exact) {
        if (!highest[static_cast<size_t>(r.index)]) continue;
        const Report end{r.index, r.pos + static_cast<int>(set[static_cast<size_t>(r.index)].size())};
        e.allowed.push_back(end);
        if (r.pos <= lastEnd) e.want.push_back(end);
    }
    std::sort(e.allowed.begin(), e.allowed.end(), ByPosIndex);
    std::sort(e.want.begin(), e.want.end(), ByPosIndex);
}

// Stable, so equal keys keep brute force's order (position, then index).
void SortBy(Order order, const PatternSet& set, Reports& r) {
    // The offset of the last byte. An empty pattern that EmptyAfterByte moved to k + 1 ends at k,
    // level with a one-byte pattern at k.
    auto end = [&](const Report& x) {
        return static_cast<long long>(x.pos) + static_cast<long long>(set[static_cast<size_t>(x.index)].size()) - 1;
    };
    switch (order) {
        case Order::None:
        case Order::PosAsc:
        case Order::PosIdxAsc: return;  // brute force's order already
        case Order::PosIdxDesc:
            std::stable_sort(r.begin(), r.end(), [](const Report& a, const Report& b) {
                return a.pos != b.pos ? a.pos < b.pos : a.index > b.index;
            });
            return;
        // Of matches ending together the longest comes first, so "she" precedes "he".
        case Order::EndLongestIdx:
            std::stable_sort(r.begin(), r.end(), [&](const Report& a, const Report& b) {
                if (end(a) != end(b)) return end(a) < end(b);
                const size_t la = set[static_cast<size_t>(a.index)].size(), lb = set[static_cast<size_t>(b.index)].size();
                if (la != lb) return la > lb;
                return a.index < b.index;
            });
            return;
        case Order::EndIdx:
            std::stable_sort(r.begin(), r.end(), [&](const Report& a, const Report& b) {
                return end(a) != end(b) ? end(a) < end(b) : a.index < b.index;
            });
            return;
    }
}

}  // namespace

// exact must come from the same set and text, sorted by position and index; some mappings only
// filter or shift it, others search again.
Expectation Expect(AlgorithmId id, const PatternSet& set, const unsigned char* text, size_t length,
                   const Reports& exact) {
    const AlgorithmInfo& s = SemanticsOf(id);
    Expectation e;
    e.order = s.order;
    switch (s.mapping) {
        case Mapping::Exact: e.want = exact; break;
        case Mapping::EndOffset:
            e.want = exact;
            // "he" at 2 becomes 4. Longer patterns move further, which is why a sort follows.
            for (Report& r : e.want) r.pos += static_cast<int>(set[static_cast<size_t>(r.index)].size());
            std::sort(e.want.begin(), e.want.end(), ByPosIndex);  // by the offsets reported
            break;
        case Mapping::EmptyAfterByte:
            // An empty pattern at k is reported after byte k, and ordered
            // as ending there.
            e.want = exact;
            for (Report& r : e.want)
                if (set[static_cast<size_t>(r.index)].empty()) r.pos += 1;
            break;
        case Mapping::Prefix4Aligned: e.want = Prefix4Aligned(set, text, length); break;
        case Mapping::TwoByteEven: e.want = TwoByteEven(set, exact); break;
        case Mapping::WholeText: e.want = WholeText(set, text, length); break;
        case Mapping::AsciiFolded: e.want = AsciiFolded(set, text, length); break;
        case Mapping::Length16: e.want = Length16(set, text, length, exact); break;
        // EndWindows fills and sorts both lists itself, so the subset and order steps below are
        // skipped.
        case Mapping::EndWindows: EndWindows(set, length, exact, e); return e;
    }
    if (s.subset) {
        // Only occurrences, not necessarily all: what it reports is checked,
        // not what it leaves out (nor, then, the order).
        e.bounded = true;
        e.allowed = std::move(e.want);
        // A moved-from vector has no promised content, and want must be empty for nothing to count
        // as missing.
        e.want.clear();
        std::sort(e.allowed.begin(), e.allowed.end(), ByPosIndex);
        return e;
    }
    SortBy(s.order, set, e.want);
    return e;
}

// keys[i] is the number to report for pattern i; an index outside keys becomes -1.
void MapKeys(Expectation& e, const std::vector<int>& keys) {
    auto map = [&](Reports& r) {
        for (Report& x : r)
            x.index = static_cast<size_t>(x.index) < keys.size() ? keys[static_cast<size_t>(x.index)] : -1;
    };
    map(e.want);
    map(e.allowed);
    // New numbers can upset the order that Compare's walks over bounded lists rely on. An
    // unbounded want keeps its sequence, because that is the expected order.
    if (e.bounded) {
        std::sort(e.want.begin(), e.want.end(), ByPosIndex);
        std::sort(e.allowed.begin(), e.allowed.end(), ByPosIndex);
    }
}

// ---------------------------------------------------------------- compare

Tally Compare(const Expectation& e, const Report* got, size_t count) {
    Tally t;
    // The sizes are compared first, so that std::equal does not read past the end of got. A
    // perfect list needs no copy and no sort.
    if (!e.bounded && count == e.want.size() && std::equal(e.want.begin(), e.want.end(), got)) return t;

    Reports have(got, got + count);
    std::sort(have.begin(), have.end(), ByPosIndex);
    if (e.bounded) {
        // Repeats of an allowed report are allowed; each required one must
        // be there at least once.
        size_t a = 0;
        // Both lists are sorted, so a only moves forward, and it stays on a match so that a repeat
        // meets it again: allowed 5 against 5, 5, 6 gives one extra.
        for (const Report& r : have) {
            while (a < e.allowed.size() && ByPosIndex(e.allowed[a], r)) ++a;
            if (a == e.allowed.size() || !(e.allowed[a] == r)) ++t.extra;
        }
        size_t h = 0;
        for (const Report& r : e.want) {
            while (h < have.size() && ByPosIndex(have[h], r)) ++h;
            if (h == have.size() || !(have[h] == r)) ++t.missing;
        }
        return t;
    }

    // Repeats count here: wanting 1, 2, 3 and getting 2, 3, 3 gives one missing and one extra.
    Reports want = e.want;
    std::sort(want.begin(), want.end(), ByPosIndex);
    size_t i = 0, j = 0;
    while (i < want.size() && j < have.size()) {
        if (want[i] == have[j]) {
            ++i, ++j;
        } else if (ByPosIndex(want[i], have[j])) {
            ++t.missing, ++i;
        } else {
            ++t.extra, ++j;
        }
    }
    t.missing += static_cast<long long>(want.size() - i);
    t.extra += static_cast<long long>(have.size() - j);

    switch (e.order) {
        case Order::None: break;
        case Order::PosAsc:
            // Counts the steps backward, so positions 1, 5, 3, 4 give 1; equal neighbours are in
            // order.
            for (size_t k = 1; k < count; ++k) t.misordered += got[k].pos < got[k - 1].pos ? 1 : 0;
            break;
        // Stays 0 while a report is missing or extra, since one gap would shift all that follow.
        // With neither, count equals the size of want and the index is in range.
        default:
            // A total order: the same reports in another sequence are out of
            // place wherever they differ from the expected one.
            if (t.missing == 0 && t.extra == 0)
                for (size_t k = 0; k < count; ++k) t.misordered += got[k] == e.want[k] ? 0 : 1;
            break;
    }
    return t;
}

// Two missing, one extra and three misplaced read "-2/+1 ~3". The first pair is written whole even
// if one side is 0, as in "-0/+1".
std::string TallyText(const Tally& t) {
    if (t.Ok()) return "ok";
    std::string s;
    // Appended piece by piece: g++ 12 warns (-Wrestrict) on "-" + to_string().
    if (t.missing != 0 || t.extra != 0) {
        s += '-';
        s += std::to_string(t.missing);
        s += "/+";
        s += std::to_string(t.extra);
    }
    if (t.misordered != 0) {
        s += s.empty() ? "~" : " ~";
        s += std::to_string(t.misordered);
    }
    return s;
}

}  // namespace verification
