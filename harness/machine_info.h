// The machine a run was measured on, for the JSON result files: results
// from different machines can only be compared beside these facts.
#pragma once

#include <string>
#include <vector>

struct MachineInfo {
    std::string cpuVendor;    // CPUID vendor string, e.g. "GenuineIntel"; "unknown" without CPUID
    std::string cpuBrand;     // CPUID brand string, blanks trimmed; "unknown" without it
    int cpuFamily = -1;       // display family and model (extended fields added), -1 unknown
    int cpuModel = -1;
    int cpuStepping = -1;
    int logicalProcessors = 0;          // online processors of the system
    std::vector<std::string> simd;      // extensions present: "sse4.2", "avx2", "avx512f", ...
    std::string simdPath;               // the path the matchers' kernels take here
    long long memoryBytes = -1;         // physical memory, -1 unknown
    std::string kernel;                 // "Linux 6.1.0-18-amd64 #1 SMP ... x86_64"
};

// Collected once per process: nothing of it changes while the program runs
// (the SIMD path is read at the call, as a test may force one).
MachineInfo HostMachineInfo();

// The display family and model of CPUID leaf 1's EAX: the extended family
// is added for base family 15, the extended model for families 6 and 15.
void CpuidFamilyModel(unsigned eax, int& family, int& model, int& stepping);
