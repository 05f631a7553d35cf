#include "tests/support/check_case.h"

#include <utility>
#include <vector>

#include "tests/support/matcher_traits.h"
#include "util/isa.h"

namespace vtest {

namespace {

// A byte that no pattern holds, so the filler adds no occurrence of its own;
// '#' when every candidate occurs somewhere.
char FillerFor(const PatternSet& set) {
    for (char c : {'#', '~', '\x01', '\xfe', '%', '\x7f'}) {
        bool used = false;
        for (const std::string& p : set) used = used || p.find(c) != std::string::npos;
        if (!used) return c;
    }
    return '#';
}

}  // namespace

std::string CheckCase(AlgorithmId id, const PatternSet& set, const std::string& text, const CaseOptions& options) {
    const MatcherTraits& traits = TraitsOf(id);
    const bool serves = traits.serves == nullptr || traits.serves(set);

    // (bytes before, bytes after): the text as given first.
    std::vector<std::pair<int, int>> fills = {{0, 0}};
    for (int k = 1; k <= options.maxFiller; ++k) fills.emplace_back(k, 0);
    for (int k = 1; k <= options.maxFiller; ++k) fills.emplace_back(0, k);
    const char filler = FillerFor(set);

    for (IsaPath path : PathsToRun(traits)) {
        ForcedIsa forced(path);
        const std::string where = GetAlgorithmName(id) + " [" + IsaName(path) + "] ";
        Loaded l = Load(id, set);
        if (!l.matcher) return where + "out of memory\n" + Describe(set, text);
        if (!serves) {
            if (l.initResult >= 0)
                return where + "Init accepted a set it must refuse (" + std::to_string(l.initResult) + ")\n" +
                       Describe(set, text);
            continue;
        }
        if (l.initResult < 0)
            return where + "Init refused a set it must serve (" + std::to_string(l.initResult) + ")\n" +
                   Describe(set, text);
        for (const auto& [before, after] : fills) {
            const std::string t = std::string(static_cast<size_t>(before), filler) + text +
                                  std::string(static_cast<size_t>(after), filler);
            bool changed = false;
            const Reports got = ScanAll(*l.matcher, t, 0, &changed);
            std::string why = Compare(traits, set, t, Reference(set, t), got);
            if (why.empty() && changed) why = "the scan changed the text";
            if (!why.empty())
                return where + "filler " + std::to_string(before) + " before, " + std::to_string(after) +
                       " after: " + why + "\n" + Describe(set, t);
        }
    }
    return "";
}

}  // namespace vtest
