// Structured differential target: the input picks an algorithm, a pattern set
// and a text, and CheckCase holds them to brute force through the algorithm's
// declared semantics (on every SIMD path where it has kernels); no matcher may
// touch memory outside the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/check_case.h"
#include "tests/support/com_root.h"

namespace {

constexpr int kFuzzIdSpan = 64;
static_assert(ALG_COUNT <= kFuzzIdSpan, "every algorithm must be reachable from the first byte");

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
// its own with one, small, since training on every COM input would otherwise
// take most of the fuzzer's time.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vtest::SetUpComRoot(2, 4096);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    // The first byte names the algorithm by its id (modulo 64), so that a new
    // algorithm changes the meaning of no stored input: bytes that name none
    // are passed over.
    const AlgorithmId id = r.Byte() % kFuzzIdSpan;
    if (id >= ALG_COUNT) return 0;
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

    const std::string why = vtest::CheckCase(id, set, text);
    if (!why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        std::abort();
    }
    return 0;
}
