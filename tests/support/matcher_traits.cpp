#include "tests/support/matcher_traits.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <unordered_set>

namespace vtest {

bool PosAscIdxAsc(const Report& a, const Report& b) {
    return a.pos != b.pos ? a.pos < b.pos : a.index < b.index;
}
bool PosAscIdxDesc(const Report& a, const Report& b) {
    return a.pos != b.pos ? a.pos < b.pos : a.index > b.index;
}

namespace {

// AC, WM, IWM and UrlMatch.
namespace wm_ac {

std::string Mismatch(const Reports& want, const Reports& got) {
    if (want == got) return "";
    return "expected " + ToString(want) + "\n     got " + ToString(got);
}

// The offset of an occurrence's last byte; an empty pattern ends just before
// its position.
long EndOf(const PatternSet& set, const Report& r) {
    return static_cast<long>(r.pos) + static_cast<long>(set[r.index].size()) - 1;
}

// --- AC: end offset ascending, longest first, then index ascending. An empty
// pattern is reported after every byte k with position k + 1.
bool NonEmptySet(const PatternSet& set) { return !set.empty(); }
std::string CheckAC(const PatternSet& set, const std::string&, const Reports& bf, const Reports& actual) {
    Reports want = bf;
    for (Report& r : want)
        if (set[r.index].empty()) r.pos += 1;
    std::stable_sort(want.begin(), want.end(), [&](const Report& a, const Report& b) {
        if (EndOf(set, a) != EndOf(set, b)) return EndOf(set, a) < EndOf(set, b);
        if (set[a.index].size() != set[b.index].size()) return set[a.index].size() > set[b.index].size();
        return a.index < b.index;
    });
    return Mismatch(want, actual);
}

// --- WM, IWM: at least one pattern, none shorter than one 3-byte block; end
// offset ascending, then index ascending whatever the lengths.
bool WuManberSet(const PatternSet& set) {
    if (set.empty()) return false;
    for (const std::string& p : set)
        if (p.size() < 3) return false;
    return true;
}
std::string CheckByEndThenIndex(const PatternSet& set, const std::string&, const Reports& bf, const Reports& actual) {
    Reports want = bf;
    std::stable_sort(want.begin(), want.end(), [&](const Report& a, const Report& b) {
        if (EndOf(set, a) != EndOf(set, b)) return EndOf(set, a) < EndOf(set, b);
        return a.index < b.index;
    });
    return Mismatch(want, actual);
}

// --- UrlMatch: every pattern whose key equals the whole text's key, at
// position 0 (keys end at the first zero byte); highest index first.
std::string UrlKey(const std::string& s) { return s.substr(0, s.find('\0')); }
Reports ExpectWholeText(const PatternSet& set, const std::string& text, const Reports&) {
    Reports out;
    for (size_t i = 0; i < set.size(); ++i)
        if (UrlKey(set[i]) == UrlKey(text)) out.push_back({static_cast<int>(i), 0});
    return out;
}

}  // namespace wm_ac

// SOG2 and ImprSOG2: a non-empty set whose shortest pattern has 4 bytes.
bool ShortestAtLeast4(const PatternSet& set) {
    if (set.empty()) return false;
    for (const std::string& p : set)
        if (p.size() < 4) return false;
    return true;
}

// HashMatch: brute force over the patterns' 4-byte prefixes (shorter patterns
// dropped), kept at offsets that are multiples of 4 in the text as given.
Reports HashMatchExpect(const PatternSet& set, const std::string& text, const Reports&) {
    PatternSet prefixes;
    std::vector<int> index;
    for (size_t i = 0; i < set.size(); ++i) {
        if (set[i].size() < 4) continue;
        prefixes.push_back(set[i].substr(0, 4));
        index.push_back(static_cast<int>(i));
    }
    Reports out;
    for (const Report& r : Reference(prefixes, text))
        if (r.pos % 4 == 0) out.push_back({index[static_cast<size_t>(r.index)], r.pos});
    return out;
}

// IntegerMatch: brute force's 2-byte reports at even offsets, one per
// position, carrying the last index of an equal pattern.
Reports IntegerMatchExpect(const PatternSet& set, const std::string&, const Reports& bf) {
    Reports out;
    for (const Report& r : bf) {
        if (set[static_cast<size_t>(r.index)].size() != 2 || r.pos % 2 != 0) continue;
        if (!out.empty() && out.back().pos == r.pos) {
            out.back().index = std::max(out.back().index, r.index);
        } else {
            out.push_back(r);
        }
    }
    return out;
}

// For matchers whose reports come by position ascending but in no defined
// order at one position: the same reports as Expect (brute force's when null),
// with positions never decreasing.
template <Reports (*Expect)(const PatternSet&, const std::string&, const Reports&)>
std::string PosAscAnyIndexOrder(const PatternSet& set, const std::string& text, const Reports& bf,
                                const Reports& actual) {
    for (size_t i = 1; i < actual.size(); ++i)
        if (actual[i].pos < actual[i - 1].pos)
            return "position order broken at report " + std::to_string(i) + ": " + ToString(actual);
    Reports want = Expect != nullptr ? Expect(set, text, bf) : bf;
    Reports got = actual;
    std::sort(want.begin(), want.end(), PosAscIdxAsc);
    std::sort(got.begin(), got.end(), PosAscIdxAsc);
    if (want == got) return "";
    return "expected " + ToString(want) + "\n     got " + ToString(got);
}

// DTM: a non-empty set without an empty pattern.
bool DtmServes(const PatternSet& set) {
    return !set.empty() && std::none_of(set.begin(), set.end(), [](const std::string& p) { return p.empty(); });
}
// DatBOM: any non-empty set (a pattern of length 0 makes zero-width windows).
bool DatBomServes(const PatternSet& set) { return !set.empty(); }
// GMSM: the empty set, or a shortest pattern of 2..255 bytes and none above 32767.
bool GmsmServes(const PatternSet& set) {
    if (set.empty()) return true;
    size_t shortest = SIZE_MAX, longest = 0;
    for (const std::string& p : set) {
        shortest = std::min(shortest, p.size());
        longest = std::max(longest, p.size());
    }
    return shortest >= 2 && shortest <= 255 && longest <= 32767;
}

// Matchers whose window is the shortest pattern need a non-empty set whose
// patterns all have at least one byte.
bool EveryPatternNonEmpty(const PatternSet& set) {
    if (set.empty()) return false;
    for (const std::string& p : set)
        if (p.empty()) return false;
    return true;
}

// LDM reports (index, end + 1) window by window. With m the shortest and M
// the longest pattern length, windows end at p = m-1, 2m-1, ... while
// p <= length - M. In a window, x is the leftmost start in [p-m+1, p] from
// which text[x..p] is a pattern prefix (no x: nothing). From x the forward
// scan visits the ends e = p, p+1, ... and stops before the first e > p at
// which no text[c..e] with x <= c <= p is a pattern prefix; at each end it
// reports every pattern occurring at [s..e] with s >= x, longer first, and of
// equal patterns only the highest index. Written with plain substring tests,
// apart from the automata it checks.
Reports LdmModel(const PatternSet& set, const std::string& text) {
    size_t m = set[0].size(), M = 0;
    std::unordered_set<std::string> prefixes;
    std::map<std::string, int> highest;
    for (size_t j = 0; j < set.size(); ++j) {
        m = std::min(m, set[j].size());
        M = std::max(M, set[j].size());
        highest[set[j]] = static_cast<int>(j);
    }
    // No substring of the text is longer than the text: longer prefixes are
    // never looked up (and a 64 KiB pattern would make 2 GiB of them).
    const size_t n = text.size();
    for (const std::string& p : set)
        for (size_t k = 1; k <= p.size() && k <= n; ++k) prefixes.insert(p.substr(0, k));
    auto isPrefix = [&](size_t from, size_t to) { return prefixes.count(text.substr(from, to - from + 1)) > 0; };
    Reports out;
    for (size_t p = m - 1; p + M <= n; p += m) {
        size_t x = p + 1;
        for (size_t s = p + 1 - m; s <= p && x > p; ++s)
            if (isPrefix(s, p)) x = s;
        if (x > p) continue;
        for (size_t e = p; e < n; ++e) {
            bool alive = e == p;
            for (size_t c = x; c <= p && !alive; ++c) alive = isPrefix(c, e);
            if (!alive) break;
            for (size_t s = x; s <= e; ++s) {
                auto it = highest.find(text.substr(s, e - s + 1));
                if (it != highest.end()) out.push_back({it->second, static_cast<int>(e + 1)});
            }
        }
    }
    return out;
}

std::string LdmCheck(const PatternSet& set, const std::string& text, const Reports& bf, const Reports& actual) {
    // The bounds its header declares first, for a clear message: every report is a
    // true occurrence given by its end + 1 and the highest index among equal
    // patterns; every occurrence starting inside a processed window is there.
    auto isHighest = [&](int j) {
        for (size_t k = static_cast<size_t>(j) + 1; k < set.size(); ++k)
            if (set[k] == set[static_cast<size_t>(j)]) return false;
        return true;
    };
    for (const Report& r : actual) {
        if (r.index < 0 || r.index >= static_cast<int>(set.size())) return "index out of range: " + ToString({r});
        const std::string& pat = set[static_cast<size_t>(r.index)];
        const long long start = static_cast<long long>(r.pos) - static_cast<long long>(pat.size());
        if (start < 0 || r.pos > static_cast<int>(text.size()) ||
            text.compare(static_cast<size_t>(start), pat.size(), pat) != 0)
            return "not an occurrence ending just before pos: " + ToString({r});
        if (!isHighest(r.index)) return "an equal pattern has a higher index: " + ToString({r});
    }
    size_t m = set[0].size(), M = 0;
    for (const std::string& p : set) m = std::min(m, p.size()), M = std::max(M, p.size());
    // Occurrences starting at or before the last processed window's end.
    const long long lastEnd = text.size() >= M + m - 1
                                  ? static_cast<long long>(((text.size() - M - (m - 1)) / m) * m + m - 1)
                                  : -1;
    for (const Report& r : bf) {
        if (r.pos > lastEnd || !isHighest(r.index)) continue;
        const Report want{r.index, r.pos + static_cast<int>(set[static_cast<size_t>(r.index)].size())};
        if (std::find(actual.begin(), actual.end(), want) == actual.end())
            return "missing " + ToString({want}) + " (starts inside a processed window)\n     got " + ToString(actual);
    }
    const Reports want = LdmModel(set, text);
    if (want == actual) return "";
    return "expected " + ToString(want) + "\n     got " + ToString(actual);
}

bool NonEmptySet(const PatternSet& set) { return !set.empty(); }

// Hyperscan: any set without an empty pattern (the empty set included).
bool NoEmptyPattern(const PatternSet& set) {
    return std::none_of(set.begin(), set.end(), [](const std::string& p) { return p.empty(); });
}

// NocaseBOM: brute force on the ASCII-folded set and text.
std::string FoldAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return s;
}
Reports NocaseExpect(const PatternSet& set, const std::string& text, const Reports&) {
    PatternSet folded;
    for (const std::string& p : set) folded.push_back(FoldAscii(p));
    return Reference(folded, FoldAscii(text));
}

// MapBOM: a record keeps the low 16 bits of the length, so a pattern is taken
// as its first (length mod 65536) bytes.
Reports MapBOMExpect(const PatternSet& set, const std::string& text, const Reports&) {
    PatternSet taken;
    for (const std::string& p : set) taken.push_back(p.substr(0, p.size() % 65536));
    return Reference(taken, text);
}

// One row per algorithm, in id order. Each matcher's row states the
// differences its header documents.
const MatcherTraits kTraits[ALG_COUNT] = {
    {ALG_AC, &wm_ac::NonEmptySet, nullptr, nullptr, &wm_ac::CheckAC},
    {ALG_BANDBOM, &EveryPatternNonEmpty, nullptr, &PosAscIdxDesc, nullptr},
    {ALG_BDM, &EveryPatternNonEmpty, nullptr, &PosAscIdxDesc, nullptr},
    {ALG_BF, nullptr, nullptr, &PosAscIdxAsc, nullptr},
    {ALG_BOM, nullptr, nullptr, &PosAscIdxDesc, nullptr},
    {ALG_COM, nullptr, nullptr, nullptr, nullptr},
    {ALG_DATBOM, &DatBomServes, nullptr, &PosAscIdxDesc, nullptr},
    {ALG_DTM, &DtmServes, nullptr, &PosAscIdxDesc, nullptr},
    {ALG_GMSM, &GmsmServes, nullptr, &PosAscIdxDesc, nullptr},
    {ALG_GROUPMATCH, nullptr, nullptr, nullptr, nullptr},
    {ALG_HASHMATCH, nullptr, &HashMatchExpect, nullptr, &PosAscAnyIndexOrder<&HashMatchExpect>},
    {ALG_IWM, &wm_ac::WuManberSet, nullptr, nullptr, &wm_ac::CheckByEndThenIndex},
    {ALG_IMPRSOG2, &ShortestAtLeast4, nullptr, nullptr, &PosAscAnyIndexOrder<nullptr>, true},
    {ALG_INTEGERMATCH, nullptr, &IntegerMatchExpect, &PosAscIdxAsc, nullptr},
    {ALG_LDM, &EveryPatternNonEmpty, nullptr, nullptr, &LdmCheck},
    {ALG_MAPBOM, nullptr, &MapBOMExpect, &PosAscIdxDesc, nullptr},
    {ALG_NOCASEBOM, nullptr, &NocaseExpect, &PosAscIdxDesc, nullptr},
    {ALG_SOG2, &ShortestAtLeast4, nullptr, &PosAscIdxAsc, nullptr, true},
    {ALG_SUFFTRIEMATCH, &NonEmptySet, nullptr, &PosAscIdxDesc, nullptr},
    {ALG_URLMATCH, nullptr, &wm_ac::ExpectWholeText, &PosAscIdxDesc, nullptr},
    {ALG_WM, &wm_ac::WuManberSet, nullptr, nullptr, &wm_ac::CheckByEndThenIndex},
    // The reference engine reports what AC reports, in AC's order.
    {ALG_HYPERSCAN, &NoEmptyPattern, nullptr, nullptr, &wm_ac::CheckAC},
};

}  // namespace

std::vector<IsaPath> PathsToRun(const MatcherTraits& traits) {
    return traits.simd ? AvailableIsas() : std::vector<IsaPath>{SelectedIsa()};
}

const MatcherTraits& TraitsOf(AlgorithmId id) { return kTraits[static_cast<unsigned>(id) < ALG_COUNT ? id : ALG_BOM]; }

std::string Compare(const MatcherTraits& t, const PatternSet& set, const std::string& text, const Reports& bf,
                    const Reports& actual) {
    if (t.check != nullptr) return t.check(set, text, bf, actual);
    Reports want = t.expect != nullptr ? t.expect(set, text, bf) : bf;
    Reports got = actual;
    if (t.before != nullptr) {
        std::stable_sort(want.begin(), want.end(), t.before);
    } else {
        std::sort(want.begin(), want.end(), PosAscIdxAsc);
        std::sort(got.begin(), got.end(), PosAscIdxAsc);
    }
    if (want == got) return "";
    return "expected " + ToString(want) + "\n     got " + ToString(got);
}

}  // namespace vtest
