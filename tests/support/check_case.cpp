/*
 * Holds a matcher's reports against brute force and the exact reference, which must first agree
 * with each other. CheckCase computes both once per filled text, then loads the matcher anew on
 * each path and passes the result of each scan to CompareWith. The first mismatch ends the run
 * with its reason, and an empty string means the case holds. Compare gives the same judgement on
 * reports the caller already has.
 */
#include "tests/support/check_case.h"

#include <utility>
#include <vector>

#include "tests/support/ldm_model.h"
#include "util/isa.h"

namespace vtest {

namespace {

// A byte that no pattern holds, so the filler adds no occurrence of its own;
// '#' when every candidate occurs somewhere.
char FillerFor(const PatternSet& set) {
    // With patterns "a#" and "~" the first two candidates are taken, so '\x01' is returned.
    for (char c : {'#', '~', '\x01', '\xfe', '%', '\x7f'}) {
        bool used = false;
        for (const std::string& p : set) used = used || p.find(c) != std::string::npos;
        if (!used) return c;
    }
    return '#';
}

}  // namespace

bool PosAscIdxAsc(const Report& a, const Report& b) {
    // The index only breaks ties: (3, 1) sorts before (3, 2), and both before (4, 0).
    return a.pos != b.pos ? a.pos < b.pos : a.index < b.index;
}

std::vector<IsaPath> PathsToRun(AlgorithmId id) {
    return verification::SemanticsOf(id).simd ? AvailableIsas() : std::vector<IsaPath>{SelectedIsa()};
}

namespace {

// Compare, given the exact reference's occurrences.
std::string CompareWith(AlgorithmId id, const PatternSet& set, const std::string& text, const Reports& bf,
                        const Reports& exact, const Reports& actual) {
    // A difference here lies between the two references, so it is reported before the matcher's
    // own reports are looked at.
    if (exact != bf) return "the exact reference finds " + ToString(exact) + "\n      brute force " + ToString(bf);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const verification::Expectation e = verification::Expect(id, set, bytes, text.size(), exact);
    const verification::Tally t = verification::Compare(e, actual);
    if (!t.Ok())
        return verification::TallyText(t) + (e.bounded ? ", must hold " : ", expected ") + ToString(e.want) +
               "\n     got " + ToString(actual);
    // Under this mapping a good tally is not enough: the reports must also equal what LdmModel
    // gives for the same set and text.
    if (verification::SemanticsOf(id).mapping == verification::Mapping::EndWindows) {
        const Reports model = LdmModel(set, text);
        if (model != actual) return "expected " + ToString(model) + "\n     got " + ToString(actual);
    }
    return "";
}

}  // namespace

std::string Compare(AlgorithmId id, const PatternSet& set, const std::string& text, const Reports& bf,
                    const Reports& actual) {
    return CompareWith(id, set, text, bf, verification::ExactOccurrences(set, text), actual);
}

std::string CheckCase(AlgorithmId id, const PatternSet& set, const std::string& text, const CaseOptions& options) {
    const bool serves = verification::Serves(id, set);

    // (bytes before, bytes after): the text as given first.
    std::vector<std::pair<int, int>> fills = {{0, 0}};
    // With maxFiller 2 the list becomes (0,0), (1,0), (2,0), (0,1), (0,2), so filler never stands
    // on both sides at once.
    for (int k = 1; k <= options.maxFiller; ++k) fills.emplace_back(k, 0);
    for (int k = 1; k <= options.maxFiller; ++k) fills.emplace_back(0, k);
    const char filler = FillerFor(set);
    auto filled = [&](int before, int after) {
        return std::string(static_cast<size_t>(before), filler) + text + std::string(static_cast<size_t>(after), filler);
    };
    // What every path must be held to, found once: brute force and the exact
    // reference on each filled text.
    std::vector<Reports> bfs, exacts;
    // For a set that is not served both lists stay empty; the path loop moves on before it would
    // index them.
    if (serves) {
        verification::ExactReference exact;
        exact.Build(set);
        for (const auto& [before, after] : fills) {
            const std::string t = filled(before, after);
            bfs.push_back(Reference(set, t));
            exacts.push_back(exact.Find(reinterpret_cast<const unsigned char*>(t.data()), t.size()));
        }
    }

    for (IsaPath path : PathsToRun(id)) {
        // Declared before Load and alive until the iteration ends, so Init and the scans come
        // under the same path.
        ForcedIsa forced(path);
        const std::string where = GetAlgorithmName(id) + " [" + IsaName(path) + "] ";
        Loaded l = Load(id, set);
        if (!l.matcher) return where + "out of memory\n" + Describe(set, text);
        if (!serves) {
            // Zero counts as accepted and only a negative result as a refusal. A correct refusal
            // leaves nothing to scan.
            if (l.initResult >= 0)
                return where + "Init accepted a set it must refuse (" + std::to_string(l.initResult) + ")\n" +
                       Describe(set, text);
            continue;
        }
        if (l.initResult < 0)
            return where + "Init refused a set it must serve (" + std::to_string(l.initResult) + ")\n" +
                   Describe(set, text);
        for (size_t f = 0; f < fills.size(); ++f) {
            const auto [before, after] = fills[f];
            const std::string t = filled(before, after);
            bool changed = false;
            const Reports got = ScanAll(*l.matcher, t, 0, &changed);
            std::string why = CompareWith(id, set, t, bfs[f], exacts[f], got);
            // A wrong report takes precedence; a changed text is named only when the reports
            // themselves were right.
            if (why.empty() && changed) why = "the scan changed the text";
            if (!why.empty())
                return where + "filler " + std::to_string(before) + " before, " + std::to_string(after) +
                       " after: " + why + "\n" + Describe(set, t);
        }
    }
    return "";
}

}  // namespace vtest
