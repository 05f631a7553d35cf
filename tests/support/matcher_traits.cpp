#include "tests/support/matcher_traits.h"

#include <algorithm>
#include <cstdint>

namespace vtest {

bool PosAscIdxAsc(const Report& a, const Report& b) {
    return a.pos != b.pos ? a.pos < b.pos : a.index < b.index;
}
bool PosAscIdxDesc(const Report& a, const Report& b) {
    return a.pos != b.pos ? a.pos < b.pos : a.index > b.index;
}

namespace {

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

// One row per algorithm, in id order. Each matcher's row states the
// differences its header documents.
const MatcherTraits kTraits[ALG_COUNT] = {
    {ALG_AC, nullptr, nullptr, nullptr, nullptr},
    {ALG_BANDBOM, nullptr, nullptr, nullptr, nullptr},
    {ALG_BDM, nullptr, nullptr, nullptr, nullptr},
    {ALG_BF, nullptr, nullptr, &PosAscIdxAsc, nullptr},
    {ALG_BOM, nullptr, nullptr, &PosAscIdxDesc, nullptr},
    {ALG_COM, nullptr, nullptr, nullptr, nullptr},
    {ALG_DATBOM, &DatBomServes, nullptr, &PosAscIdxDesc, nullptr},
    {ALG_DTM, &DtmServes, nullptr, &PosAscIdxDesc, nullptr},
    {ALG_GMSM, &GmsmServes, nullptr, &PosAscIdxDesc, nullptr},
    {ALG_GROUPMATCH, nullptr, nullptr, nullptr, nullptr},
    {ALG_HASHMATCH, nullptr, nullptr, nullptr, nullptr},
    {ALG_IWM, nullptr, nullptr, nullptr, nullptr},
    {ALG_IMPRSOG2, nullptr, nullptr, nullptr, nullptr},
    {ALG_INTEGERMATCH, nullptr, nullptr, nullptr, nullptr},
    {ALG_LDM, nullptr, nullptr, nullptr, nullptr},
    {ALG_MAPBOM, nullptr, nullptr, nullptr, nullptr},
    {ALG_NOCASEBOM, nullptr, nullptr, nullptr, nullptr},
    {ALG_SOG2, nullptr, nullptr, nullptr, nullptr},
    {ALG_SUFFTRIEMATCH, nullptr, nullptr, nullptr, nullptr},
    {ALG_URLMATCH, nullptr, nullptr, nullptr, nullptr},
    {ALG_WM, nullptr, nullptr, nullptr, nullptr},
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
