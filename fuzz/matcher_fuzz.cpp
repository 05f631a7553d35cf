// Structured differential target: the input picks an algorithm, a pattern set
// and a text; every registered matcher must agree with brute force up to the
// differences its traits declare, and never touch memory outside the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/com_root.h"
#include "tests/support/matcher_traits.h"

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    std::string Bytes(size_t len) {
        len = len < n ? len : n;
        std::string s(reinterpret_cast<const char*>(p), len);
        p += len;
        n -= len;
        return s;
    }
};

}  // namespace

// Matchers print their structure counts on every Init; that would drown the
// fuzzer's own output and slow it down.
// COM trains on the data file its configuration names: give it a root of
// its own with one.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vtest::SetUpComRoot(2);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    const AlgorithmId id = r.Byte() % ALG_COUNT;
    // A small alphabet mask makes overlaps likely while any byte stays possible.
    const uint8_t mask = r.Byte();
    const int count = r.Byte() % 12;
    vtest::PatternSet set;
    for (int i = 0; i < count; ++i) {
        std::string p = r.Bytes(r.Byte() % 24);
        for (char& c : p) c = static_cast<char>(static_cast<uint8_t>(c) & (mask | 0x03));
        set.push_back(p);
    }
    std::string text = r.Bytes(r.n);
    for (char& c : text) c = static_cast<char>(static_cast<uint8_t>(c) & (mask | 0x03));

    const vtest::MatcherTraits& traits = vtest::TraitsOf(id);
    vtest::Loaded l = vtest::Load(id, set);
    if (!l.matcher) return 0;
    const bool serves = traits.serves == nullptr || traits.serves(set);
    if (!serves) {
        if (l.initResult >= 0) {
            std::fprintf(stderr, "%s accepted a set it must refuse\n", GetAlgorithmName(id).c_str());
            std::abort();
        }
        return 0;
    }
    if (l.initResult < 0) {
        std::fprintf(stderr, "%s refused a set it must serve: %s\n", GetAlgorithmName(id).c_str(),
                     vtest::Describe(set, text).c_str());
        std::abort();
    }
    bool changed = false;
    const vtest::Reports got = vtest::ScanAll(*l.matcher, text, 0, &changed);
    const std::string diff = vtest::Compare(traits, set, text, vtest::Reference(set, text), got);
    if (!diff.empty() || changed) {
        std::fprintf(stderr, "%s: %s\n%s%s\n", GetAlgorithmName(id).c_str(), vtest::Describe(set, text).c_str(),
                     diff.c_str(), changed ? " (text changed)" : "");
        std::abort();
    }
    return 0;
}
