/*
 * Works out which SIMD level the host can run and which one the kernels should use. Probe reads
 * CPUID and XCR0, HostCpuFeatures keeps its answer for the life of the process, and BestHostIsa
 * turns it into a level. SelectedIsa takes the forced level, or else the environment's, and caps
 * it at that best one, looking at both afresh on each call.
 */
#include "util/isa.h"

#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

std::optional<IsaPath> g_forced;

#if defined(__x86_64__) || defined(__i386__)
// XGETBV faults unless the kernel has enabled OSXSAVE, so Probe tests that bit before calling.
unsigned long long Xgetbv0() {
    unsigned eax = 0, edx = 0;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    return (static_cast<unsigned long long>(edx) << 32) | eax;
}
#endif

CpuFeatures Probe() {
    CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Leaf 7 holds the AVX2 and AVX-512 bits; a processor without it reports every feature as
    // false, SSE4.2 included.
    if (__get_cpuid_max(0, nullptr) < 7) return f;
    __cpuid_count(1, 0, a, b, c, d);
    f.sse42 = (c >> 20) & 1;
    const bool osxsave = (c >> 27) & 1;
    const bool avx = (c >> 28) & 1;
    // The kernel must save the wide registers, or using them corrupts state.
    const unsigned long long xcr0 = osxsave ? Xgetbv0() : 0;
    // Bits 1 and 2 are the XMM and YMM state, and 0xE6 adds the opmask and ZMM state in bits 5 to
    // 7: an XCR0 of 0x7 passes the first test and fails the second.
    const bool ymmState = (xcr0 & 0x6) == 0x6;
    const bool zmmState = (xcr0 & 0xE6) == 0xE6;
    __cpuid_count(7, 0, a, b, c, d);
    f.avx2 = avx && ymmState && ((b >> 5) & 1);
    f.avx512f = zmmState && ((b >> 16) & 1);
    f.avx512bw = f.avx512f && ((b >> 30) & 1);
    f.avx512vl = f.avx512f && ((b >> 31) & 1);
    f.avx512vbmi = f.avx512f && ((c >> 1) & 1);
#endif
    return f;
}

IsaPath FromEnvironment(IsaPath best) {
    const char* env = std::getenv("VELMARK_ISA");
    if (env == nullptr) return best;
    const std::optional<IsaPath> asked = ParseIsa(env);
    return asked ? *asked : best;
}

}  // namespace

const CpuFeatures& HostCpuFeatures() {
    static const CpuFeatures features = Probe();
    return features;
}

IsaPath BestHostIsa() {
    const CpuFeatures& f = HostCpuFeatures();
    if (f.avx512f && f.avx512bw && f.avx512vl && f.avx2) return IsaPath::kAvx512;
    if (f.avx2) return IsaPath::kAvx2;
    if (f.sse42) return IsaPath::kSse42;
    return IsaPath::kScalar;
}

IsaPath SelectedIsa() {
    const IsaPath best = BestHostIsa();
    const IsaPath asked = g_forced ? *g_forced : FromEnvironment(best);
    // The levels compare as rising integers: asking for avx512 on an avx2 host gives avx2.
    return static_cast<int>(asked) < static_cast<int>(best) ? asked : best;
}

void ForceIsa(std::optional<IsaPath> path) { g_forced = path; }

std::vector<IsaPath> AvailableIsas() {
    std::vector<IsaPath> paths;
    for (int p = 0; p <= static_cast<int>(BestHostIsa()); ++p) paths.push_back(static_cast<IsaPath>(p));
    return paths;
}

const char* IsaName(IsaPath path) {
    switch (path) {
        case IsaPath::kSse42: return "sse4.2";
        case IsaPath::kAvx2: return "avx2";
        case IsaPath::kAvx512: return "avx512";
        default: return "scalar";
    }
}

std::optional<IsaPath> ParseIsa(const std::string& text) {
    if (text == "scalar") return IsaPath::kScalar;
    if (text == "sse4.2") return IsaPath::kSse42;
    if (text == "avx2") return IsaPath::kAvx2;
    if (text == "avx512") return IsaPath::kAvx512;
    return std::nullopt;
}
