// Running a matcher the way the harness does (pattern texts through
// InitPatterns) and collecting its reports, for tests, benchmarks and fuzzers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "registry/registry.h"
#include "harness/verification.h"
#include "util/isa.h"

namespace vtest {

using Report = verification::Report;
using PatternSet = verification::PatternSet;  // raw bytes, any values
using Reports = verification::Reports;

std::string ToString(const Reports& r);
// bytes as a C++ std::string literal, ready to paste into a test.
std::string Printable(const std::string& bytes);
// The case as a row of the shared vector table (group "regressions", name
// "NAME" to fill in), with brute force's reports as the expected ones.
std::string Describe(const PatternSet& set, const std::string& text);

// The set as the harness hands it over: every byte escaped.
std::vector<std::string> PatternTexts(const PatternSet& set);

struct Loaded {
    std::unique_ptr<CPatternMatcher> matcher;
    int initResult = -1;
};
// Creates id through the registry and calls InitPatterns. matcher is null when
// the registry has no class for id.
Loaded Load(AlgorithmId id, const PatternSet& set);

// Scans a private copy of text; stopAfter > 0 makes the callback return -1 on
// that report. textChanged is set when the scan left the copy different.
Reports ScanAll(CPatternMatcher& m, const std::string& text, int stopAfter = 0, bool* textChanged = nullptr,
                int* scanResult = nullptr);

// Patterns handed to Init directly, as COM does (no InitPatterns); the
// buffers must outlive the matcher because some matchers point into them.
struct DirectSet {
    explicit DirectSet(std::vector<std::string> s) : bytes(std::move(s)) {
        for (std::string& b : bytes) {
            lengths.push_back(static_cast<int>(b.size()));
            ptrs.push_back(reinterpret_cast<unsigned char*>(b.data()));
        }
    }
    int Init(CPatternMatcher& m) { return m.Init(static_cast<int>(bytes.size()), lengths.data(), ptrs.data()); }
    std::vector<std::string> bytes;
    std::vector<int> lengths;
    std::vector<unsigned char*> ptrs;
};

// Forces a SIMD path on the matchers initialised while it lives; the
// environment's choice comes back after.
class ForcedIsa {
public:
    explicit ForcedIsa(IsaPath path) { ForceIsa(path); }
    ~ForcedIsa() { ForceIsa(std::nullopt); }
    ForcedIsa(const ForcedIsa&) = delete;
    ForcedIsa& operator=(const ForcedIsa&) = delete;
};

// Brute force's reports: the reference.
Reports Reference(const PatternSet& set, const std::string& text);

}  // namespace vtest
