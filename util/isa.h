// Which SIMD path the matchers' kernels take. Every kernel keeps a scalar
// path; faster ones are picked once, in Init, from what the processor and the
// operating system support (CPUID and XGETBV), capped by VELMARK_ISA
// (scalar | sse4.2 | avx2 | avx512) so a user or a test can force a slower
// path.
#pragma once

#include <optional>
#include <string>
#include <vector>

// In rising order: each level may assume every one below it. kSse42 also
// gives SSSE3 (PSHUFB), which every SSE4.2 processor has.
enum class IsaPath : int { kScalar = 0, kSse42 = 1, kAvx2 = 2, kAvx512 = 3 };

struct CpuFeatures {
    bool sse42 = false;
    bool avx2 = false;
    bool avx512f = false;
    bool avx512bw = false;
    bool avx512vl = false;
    bool avx512vbmi = false;
};

// What this processor and the operating system's saved register state allow.
const CpuFeatures& HostCpuFeatures();

// The best path the host can run: kAvx512 needs F, BW and VL with the ZMM
// and opmask state enabled (a kernel that also wants VBMI checks
// HostCpuFeatures().avx512vbmi itself); kAvx2 needs AVX2 with the YMM state;
// kSse42 needs SSE4.2.
IsaPath BestHostIsa();

// The path kernels use: the forced one when set (tests), else VELMARK_ISA
// when it names a path, else the best; never above BestHostIsa().
IsaPath SelectedIsa();

// Tests run every path the machine has: force one, or std::nullopt to go
// back to the environment's choice. Not thread-safe; call before Init.
void ForceIsa(std::optional<IsaPath> path);

// kScalar up to BestHostIsa(), in that order.
std::vector<IsaPath> AvailableIsas();

// "scalar", "sse4.2", "avx2", "avx512".
const char* IsaName(IsaPath path);
// The path named by text, or std::nullopt.
std::optional<IsaPath> ParseIsa(const std::string& text);
