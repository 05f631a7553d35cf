#include "core/registry/registry.h"

#include <new>

#include "core/bf.h"
#include "core/bom.h"
#include "matchers/content_grouping/group_match.h"
#include "matchers/variants/map_bom.h"
#include "matchers/variants/nocase_bom.h"
#include "matchers/variants/suff_trie_match.h"

namespace {

template <class T>
CPatternMatcher* Make() {
    return new (std::nothrow) T;
}

// Each algorithm fills its own row; keep the rows in id order.
const AlgorithmInfo kTable[ALG_COUNT] = {
    {ALG_AC, "AC", nullptr},
    {ALG_BANDBOM, "BandBOM", nullptr},
    {ALG_BDM, "BDM", nullptr},
    {ALG_BF, "BF", &Make<CBF>},
    {ALG_BOM, "BOM", &Make<CBOM>},
    {ALG_COM, "COM", nullptr},
    {ALG_DATBOM, "DatBOM", nullptr},
    {ALG_DTM, "DTM", nullptr},
    {ALG_GMSM, "GMSM", nullptr},
    {ALG_GROUPMATCH, "GroupMatch", &Make<CGroupMatch>},
    {ALG_HASHMATCH, "HashMatch", nullptr},
    {ALG_IWM, "IWM", nullptr},
    {ALG_IMPRSOG2, "ImprSOG2", nullptr},
    {ALG_INTEGERMATCH, "IntegerMatch", nullptr},
    {ALG_LDM, "LDM", nullptr},
    {ALG_MAPBOM, "MapBOM", &Make<CMapBOM>},
    {ALG_NOCASEBOM, "NocaseBOM", &Make<CNocaseBOM>},
    {ALG_SOG2, "SOG2", nullptr},
    {ALG_SUFFTRIEMATCH, "SuffTrieMatch", &Make<CSuffTrieMatch>},
    {ALG_URLMATCH, "UrlMatch", nullptr},
    {ALG_WM, "WM", nullptr},
};

}  // namespace

const AlgorithmInfo* AlgorithmTable() { return kTable; }

CPatternMatcher* CreateMatcher(AlgorithmId id) {
    const unsigned u = static_cast<unsigned>(id);
    const AlgorithmInfo& row = kTable[u < ALG_COUNT ? u : static_cast<unsigned>(ALG_BOM)];
    return row.create != nullptr ? row.create() : nullptr;
}

std::string GetAlgorithmName(AlgorithmId id) {
    const unsigned u = static_cast<unsigned>(id);
    return u < ALG_COUNT ? kTable[u].name : "";
}

AlgorithmId FindAlgorithm(const std::string& name) {
    for (const AlgorithmInfo& row : kTable)
        if (name == row.name) return row.id;
    return -1;
}
