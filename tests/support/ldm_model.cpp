#include "tests/support/ldm_model.h"

#include <algorithm>
#include <map>
#include <unordered_set>

namespace vtest {

using verification::PatternSet;
using verification::Reports;

// LDM reports (index, end + 1) window by window. With m the shortest and M
// the longest pattern length, windows end at p = m-1, 2m-1, ... while
// p <= length - M. In a window, x is the leftmost start in [p-m+1, p] from
// which text[x..p] is a pattern prefix (no x: nothing). From x the forward
// scan visits the ends e = p, p+1, ... and stops before the first e > p at
// which no text[c..e] with x <= c <= p is a pattern prefix; at each end it
// reports every pattern occurring at [s..e] with s >= x, longer first, and of
// equal patterns only the highest index.
Reports LdmModel(const PatternSet& set, const std::string& text) {
    if (set.empty()) return {};
    const auto [shortest, longest] = std::minmax_element(
        set.begin(), set.end(), [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    const size_t m = shortest->size(), M = longest->size();
    if (m == 0) return {};
    std::unordered_set<std::string> prefixes;
    std::map<std::string, int> highest;
    for (size_t j = 0; j < set.size(); ++j) highest[set[j]] = static_cast<int>(j);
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

}  // namespace vtest
