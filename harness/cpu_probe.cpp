/*
 * Counts processors by asking the hardware: CPUID gives the logical processors and cores to expect
 * in a package, then the thread is moved to each processor in turn to read its APIC ID and split
 * it into package, core and thread. HostPlatform supplies the Linux calls, and CCpuProbe does the
 * counting and keeps no results between calls. CountCpus changes the thread's affinity during its
 * walk and sets the process mask again afterwards.
 */
#include "harness/cpu_probe.h"

#include <sched.h>
#include <unistd.h>

#include <cstdio>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

class HostPlatform : public ProcessorPlatform {
public:
    bool Cpuid(uint32_t leaf, uint32_t subleaf, CpuidRegs& out) override {
#if defined(__x86_64__) || defined(__i386__)
        __cpuid_count(leaf, subleaf, out.eax, out.ebx, out.ecx, out.edx);
        return true;
#else
        (void)leaf;
        (void)subleaf;
        out = CpuidRegs{};
        return false;
#endif
    }

    unsigned ProcessorCount() override {
        const long n = sysconf(_SC_NPROCESSORS_ONLN);
        return n > 0 ? static_cast<unsigned>(n) : 1u;
    }

    // Masks cover the first 64 processors, as a pointer-sized mask would.
    void AffinityMasks(uint64_t& process, uint64_t& system) override {
        const unsigned n = ProcessorCount();
        // Shifting a 64-bit value by 64 is undefined, so 64 or more processors take the full mask;
        // 8 processors give 0xFF.
        system = n >= 64 ? ~0ULL : ((1ULL << n) - 1);
        process = 0;
        cpu_set_t set;
        CPU_ZERO(&set);
        // When the mask cannot be read the process is reported as unrestricted, so CountCpus goes
        // on instead of stopping at kAffinityNarrow.
        if (sched_getaffinity(0, sizeof set, &set) != 0) {
            process = system;
            return;
        }
        for (unsigned i = 0; i < 64 && i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &set)) process |= 1ULL << i;
    }

    bool SetAffinity(uint64_t mask) override {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (unsigned i = 0; i < 64; ++i)
            if (mask & (1ULL << i)) CPU_SET(i, &set);
        return sched_setaffinity(0, sizeof set, &set) == 0;
    }

    void Yield() override { sched_yield(); }
};

}  // namespace

ProcessorPlatform& HostProcessorPlatform() {
    static HostPlatform platform;
    return platform;
}

unsigned CCpuProbe::MaxCpuidLeaf() {
    CpuidRegs r;
    return m_platform.Cpuid(0, 0, r) ? r.eax : 0;
}

bool CCpuProbe::IsGenuineIntel() {
    CpuidRegs r;
    if (!m_platform.Cpuid(0, 0, r)) return false;
    // "Genu", "ineI", "ntel" in EBX, EDX, ECX, little-endian.
    return r.ebx == 0x756E6547u && r.edx == 0x49656E69u && r.ecx == 0x6C65746Eu;
}

bool CCpuProbe::HtSupported() {
    if (MaxCpuidLeaf() < 1 || !IsGenuineIntel()) return false;
    CpuidRegs r;
    if (!m_platform.Cpuid(1, 0, r)) return false;
    return (r.edx >> 28) & 1u;
}

// Bits 26 to 31 of EAX in leaf 4 hold the cores per package less one. Without leaf 4 the result is
// 0, which callers turn into one core.
unsigned CCpuProbe::CoreCountMinusOne() {
    if (MaxCpuidLeaf() < 4) return 0;
    CpuidRegs r1;
    if (!m_platform.Cpuid(1, 0, r1) || r1.edx == 0) return 0;
    CpuidRegs r4;
    if (!m_platform.Cpuid(4, 0, r4)) return 0;
    return (r4.eax >> 26) & 0x3Fu;
}

int CCpuProbe::CountCpus(unsigned& threadsPerCore, unsigned& coresPerPackage, unsigned& packages) {
    threadsPerCore = 1;
    coresPerPackage = 1;
    packages = 0;
    packages = m_platform.ProcessorCount();
    coresPerPackage = CoreCountMinusOne() + 1;

    const bool ht = HtSupported();
    unsigned logical = CoreCountMinusOne() + 1;
    CpuidRegs r1;
    if (ht && m_platform.Cpuid(1, 0, r1)) logical = (r1.ebx >> 16) & 0xFFu;
    std::printf("------> Number of Logical Proc per physical processor: %d\n", static_cast<int>(logical));
    if (!ht) {
        threadsPerCore = 1;
        return kNoHt;
    }

    // Widths of the thread and core fields of an 8-bit APIC ID.
    const unsigned perCore = logical / coresPerPackage;
    // Each field gets the fewest bits that can number its members. With logical = 8 and
    // coresPerPackage = 4, perCore is 2, so smtBits is 1 and smtMask 0xFE; coreBits is then 2 and
    // coreMask 0xF8. APIC ID 13 splits into thread 1, core 2 and package 1.
    unsigned smtMask = 0xFF, smtBits = 0;
    if (perCore > 1)
        while (smtBits < 8 && (1u << smtBits) < perCore) {
            smtMask = (smtMask << 1) & 0xFFu;
            ++smtBits;
        }
    unsigned coreMask = 0xFF, coreBits = 0;
    if (coresPerPackage > 1) {
        coreMask = smtMask;
        while (coreBits < 8 && (1u << coreBits) < coresPerPackage) {
            coreMask = (coreMask << 1) & 0xFFu;
            ++coreBits;
        }
    }

    uint64_t processMask = 0, systemMask = 0;
    m_platform.AffinityMasks(processMask, systemMask);
    if (processMask != systemMask) {
        // The walk cannot reach every processor, so the count is given up. In LogicalCpuNum the
        // product becomes a negative int (-4 with 4 cores), which is returned as 1.
        packages = ~0u;
        return kAffinityNarrow;
    }

    unsigned firstPackage = 0xFF, firstCore = 0, samePackage = 1;
    bool threadSeen = false;
    for (uint64_t m = 1; m != 0 && m <= processMask; m <<= 1) {
        if ((m & processMask) == 0 || !m_platform.SetAffinity(m)) continue;
        m_platform.Yield();
        CpuidRegs r;
        if (!m_platform.Cpuid(1, 0, r)) continue;
        const unsigned apic = (r.ebx >> 24) & 0xFFu;
        const unsigned thread = apic & ~smtMask & 0xFFu;
        const unsigned core = ((apic & ~coreMask) & 0xFFu) >> smtBits;
        const unsigned package = (apic >> (smtBits + coreBits)) & 0xFFu;
        // 0xFF stands for no package seen yet. The first processor read is the yardstick: later
        // ones in its package raise samePackage, and those on its core also raise threadsPerCore;
        // both start at 1 to count the first.
        if (firstPackage == 0xFF) {
            firstPackage = package;
            firstCore = core;
        } else if (package == firstPackage) {
            ++samePackage;
            if (core == firstCore) ++threadsPerCore;
        }
        if (thread != 0) threadSeen = true;
    }
    m_platform.SetAffinity(processMask);

    // Until here packages held the count of logical processors; dividing by those seen in one
    // package leaves the packages: 16 / 8 = 2.
    if (samePackage != 1 && coresPerPackage >= 1) packages /= samePackage;
    return threadSeen ? kHtFound : kHtNotFound;
}

int CCpuProbe::LogicalCpuNum() {
    unsigned threads = 0, cores = 0, packages = 0;
    CountCpus(threads, cores, packages);
    const int product = static_cast<int>(packages * cores * threads);
    return product < 1 ? 1 : product;
}

int LogicalCpuNum() {
    CCpuProbe probe(HostProcessorPlatform());
    return probe.LogicalCpuNum();
}
