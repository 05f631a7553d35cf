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

// One row per algorithm, in id order. Each matcher's row states the
// differences its header documents.
const MatcherTraits kTraits[ALG_COUNT] = {
    {ALG_AC, nullptr, nullptr, nullptr, nullptr},
    {ALG_BANDBOM, nullptr, nullptr, nullptr, nullptr},
    {ALG_BDM, nullptr, nullptr, nullptr, nullptr},
    {ALG_BF, nullptr, nullptr, &PosAscIdxAsc, nullptr},
    {ALG_BOM, nullptr, nullptr, &PosAscIdxDesc, nullptr},
    // COM: every set; its sub-matchers report start offsets, and groups in
    // different threads interleave, so only the set of reports is fixed.
    {ALG_COM, nullptr, nullptr, nullptr, nullptr},
    {ALG_DATBOM, nullptr, nullptr, nullptr, nullptr},
    {ALG_DTM, nullptr, nullptr, nullptr, nullptr},
    {ALG_GMSM, nullptr, nullptr, nullptr, nullptr},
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
