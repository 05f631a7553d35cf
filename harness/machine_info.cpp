/*
 * Gathers facts about the host from CPUID, sysconf and uname into one record. The first
 * HostMachineInfo call runs Collect and keeps its result in a static; each call then copies that
 * and fills in the SIMD path. A source that gives no answer leaves its field at an "unknown", -1
 * or 0 value, so collecting goes on with the rest.
 */
#include "harness/machine_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>

#include "util/isa.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

// EAX 0x000906EA gives base family 6, model 0xE + (9 << 4) = 158 and stepping 10.
void CpuidFamilyModel(unsigned eax, int& family, int& model, int& stepping) {
    const unsigned base = (eax >> 8) & 0xF;
    family = static_cast<int>(base == 0xF ? base + ((eax >> 20) & 0xFF) : base);
    model = static_cast<int>((eax >> 4) & 0xF);
    if (base == 0x6 || base == 0xF) model += static_cast<int>(((eax >> 16) & 0xF) << 4);
    stepping = static_cast<int>(eax & 0xF);
}

namespace {

MachineInfo Collect() {
    MachineInfo m;
    m.cpuVendor = m.cpuBrand = "unknown";
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d)) {
        char vendor[13] = {};
        // The vendor text lies in EBX, EDX, ECX order ("Genu", "ineI", "ntel"); the 13th byte
        // stays 0 and ends the string.
        std::memcpy(vendor, &b, 4);
        std::memcpy(vendor + 4, &d, 4);
        std::memcpy(vendor + 8, &c, 4);
        m.cpuVendor = vendor;
        // Here a still holds the highest basic leaf from leaf 0; the call then overwrites it with
        // leaf 1's signature.
        if (a >= 1 && __get_cpuid(1, &a, &b, &c, &d)) CpuidFamilyModel(a, m.cpuFamily, m.cpuModel, m.cpuStepping);
    }
    unsigned top = 0;
    if (__get_cpuid(0x80000000u, &top, &b, &c, &d) && top >= 0x80000004u) {
        char brand[49] = {};
        for (unsigned leaf = 0; leaf < 3; ++leaf) {
            unsigned r[4] = {};
            __get_cpuid(0x80000002u + leaf, &r[0], &r[1], &r[2], &r[3]);
            std::memcpy(brand + 16 * leaf, r, 16);
        }
        std::string s(brand);
        const size_t first = s.find_first_not_of(' ');
        const size_t last = s.find_last_not_of(' ');
        // An all-blank brand keeps "unknown".
        if (first != std::string::npos) m.cpuBrand = s.substr(first, last - first + 1);
    }
#endif
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    m.logicalProcessors = cpus > 0 ? static_cast<int>(cpus) : 0;
    const CpuFeatures& f = HostCpuFeatures();
    const std::pair<bool, const char*> ext[] = {{f.sse42, "sse4.2"},       {f.avx2, "avx2"},
                                                {f.avx512f, "avx512f"},    {f.avx512bw, "avx512bw"},
                                                {f.avx512vl, "avx512vl"},  {f.avx512vbmi, "avx512vbmi"}};
    for (const auto& [present, name] : ext)
        if (present) m.simd.push_back(name);
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // Widened before multiplying, so a 32-bit long cannot overflow.
    if (pages > 0 && pageSize > 0) m.memoryBytes = static_cast<long long>(pages) * pageSize;
    struct utsname u {};
    if (uname(&u) == 0)
        m.kernel = std::string(u.sysname) + " " + u.release + " " + u.version + " " + u.machine;
    else
        m.kernel = "unknown";
    return m;
}

}  // namespace

MachineInfo HostMachineInfo() {
    static const MachineInfo collected = Collect();
    MachineInfo m = collected;
    m.simdPath = IsaName(SelectedIsa());
    return m;
}
