#include "core/registry/registry.h"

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

template <class T>
CPatternMatcher* Make() {
    return new (std::nothrow) T;
}

CPatternMatcher* MakeCOM() { return new (std::nothrow) CCOM(&CreateGroupMatcher); }

CPatternMatcher* MakeUrlMatch() { return new (std::nothrow) CUrlMatch(100000); }  // Bloom filter bytes

// Each algorithm fills its own row, in id order (checked below).
constexpr AlgorithmInfo kTable[] = {
    {ALG_AC, "AC", &Make<CAC>},
    {ALG_BANDBOM, "BandBOM", &Make<CBandBOM>},
    {ALG_BDM, "BDM", &Make<CBDM>},
    {ALG_BF, "BF", &Make<CBF>},
    {ALG_BOM, "BOM", &Make<CBOM>},
    {ALG_COM, "COM", &MakeCOM},
    {ALG_DATBOM, "DatBOM", &Make<CDatBOM>},
    {ALG_DTM, "DTM", &Make<CDTM>},
    {ALG_GMSM, "GMSM", &Make<CGMSM>},
    {ALG_GROUPMATCH, "GroupMatch", &Make<CGroupMatch>},
    {ALG_HASHMATCH, "HashMatch", &Make<CHashMatch>},
    {ALG_IWM, "IWM", &Make<CIWM>},
    {ALG_IMPRSOG2, "ImprSOG2", &Make<CImprSOG2>},
    {ALG_INTEGERMATCH, "IntegerMatch", &Make<CIntegerMatch>},
    {ALG_LDM, "LDM", &Make<CLDM>},
    {ALG_MAPBOM, "MapBOM", &Make<CMapBOM>},
    {ALG_NOCASEBOM, "NocaseBOM", &Make<CNocaseBOM>},
    {ALG_SOG2, "SOG2", &Make<CSOG2>},
    {ALG_SUFFTRIEMATCH, "SuffTrieMatch", &Make<CSuffTrieMatch>},
    {ALG_URLMATCH, "UrlMatch", &MakeUrlMatch},
    {ALG_WM, "WM", &Make<CWM>},
    {ALG_HYPERSCAN, "Hyperscan", &Make<CHyperscan>},
};

constexpr bool RowsInIdOrder() {
    for (int i = 0; i < ALG_COUNT; ++i)
        if (kTable[i].id != i) return false;
    return true;
}
static_assert(std::size(kTable) == ALG_COUNT, "one row per algorithm");
static_assert(RowsInIdOrder(), "rows in id order");

}  // namespace

const AlgorithmInfo* AlgorithmTable() { return kTable; }

CPatternMatcher* CreateMatcher(AlgorithmId id) {
    const unsigned u = static_cast<unsigned>(id);
    const AlgorithmInfo& row = kTable[u < ALG_COUNT ? u : static_cast<unsigned>(ALG_BOM)];
    return row.create();
}

std::string GetAlgorithmName(AlgorithmId id) {
    const unsigned u = static_cast<unsigned>(id);
    return u < ALG_COUNT ? kTable[u].name : "";
}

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

AlgorithmId FindAlgorithm(const std::string& name) {
    for (const AlgorithmInfo& row : kTable)
        if (name == row.name) return row.id;
    return -1;
}
