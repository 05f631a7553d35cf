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

bool NonEmptySet(const PatternSet& set) { return !set.empty(); }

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
    {ALG_AC, nullptr, nullptr, nullptr, nullptr},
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
    {ALG_IWM, nullptr, nullptr, nullptr, nullptr},
    {ALG_IMPRSOG2, nullptr, nullptr, nullptr, nullptr},
    {ALG_INTEGERMATCH, nullptr, nullptr, nullptr, nullptr},
    {ALG_LDM, nullptr, nullptr, nullptr, nullptr},
    {ALG_MAPBOM, nullptr, &MapBOMExpect, &PosAscIdxDesc, nullptr},
    {ALG_NOCASEBOM, nullptr, &NocaseExpect, &PosAscIdxDesc, nullptr},
    {ALG_SOG2, nullptr, nullptr, nullptr, nullptr},
    {ALG_SUFFTRIEMATCH, &NonEmptySet, nullptr, &PosAscIdxDesc, nullptr},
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
