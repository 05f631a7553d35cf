#include "tests/support/matcher_traits.h"

#include <algorithm>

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

// One row per algorithm, in id order. Each matcher's row states the
// differences its header documents.
const MatcherTraits kTraits[ALG_COUNT] = {
    {ALG_AC, &wm_ac::NonEmptySet, nullptr, nullptr, &wm_ac::CheckAC},
    {ALG_BANDBOM, nullptr, nullptr, nullptr, nullptr},
    {ALG_BDM, nullptr, nullptr, nullptr, nullptr},
    {ALG_BF, nullptr, nullptr, &PosAscIdxAsc, nullptr},
    {ALG_BOM, nullptr, nullptr, &PosAscIdxDesc, nullptr},
    {ALG_COM, nullptr, nullptr, nullptr, nullptr},
    {ALG_DATBOM, nullptr, nullptr, nullptr, nullptr},
    {ALG_DTM, nullptr, nullptr, nullptr, nullptr},
    {ALG_GMSM, nullptr, nullptr, nullptr, nullptr},
    {ALG_GROUPMATCH, nullptr, nullptr, nullptr, nullptr},
    {ALG_HASHMATCH, nullptr, nullptr, nullptr, nullptr},
    {ALG_IWM, &wm_ac::WuManberSet, nullptr, nullptr, &wm_ac::CheckByEndThenIndex},
    {ALG_IMPRSOG2, nullptr, nullptr, nullptr, nullptr},
    {ALG_INTEGERMATCH, nullptr, nullptr, nullptr, nullptr},
    {ALG_LDM, nullptr, nullptr, nullptr, nullptr},
    {ALG_MAPBOM, nullptr, nullptr, nullptr, nullptr},
    {ALG_NOCASEBOM, nullptr, nullptr, nullptr, nullptr},
    {ALG_SOG2, nullptr, nullptr, nullptr, nullptr},
    {ALG_SUFFTRIEMATCH, nullptr, nullptr, nullptr, nullptr},
    {ALG_URLMATCH, nullptr, &wm_ac::ExpectWholeText, &PosAscIdxDesc, nullptr},
    {ALG_WM, &wm_ac::WuManberSet, nullptr, nullptr, &wm_ac::CheckByEndThenIndex},
};

}  // namespace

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
