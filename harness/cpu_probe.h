// The processor topology probe: logical processors = packages x cores per
// package x threads per core, found with CPUID leaves 1 and 4 and by pinning
// the thread to each available processor so each reports its own APIC ID.
// The platform services come through ProcessorPlatform, so the counting logic
// can be run against a fake machine.
#pragma once

#include <cstdint>

struct CpuidRegs {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

class ProcessorPlatform {
public:
    virtual ~ProcessorPlatform() = default;
    // Executes CPUID; false when the processor has none (or it faults).
    virtual bool Cpuid(uint32_t leaf, uint32_t subleaf, CpuidRegs& out) = 0;
    // The number of processors of the system.
    virtual unsigned ProcessorCount() = 0;
    // The masks of processors the process may run on and the system has.
    virtual void AffinityMasks(uint64_t& process, uint64_t& system) = 0;
    // Pins the probing thread to mask; false when that is refused.
    virtual bool SetAffinity(uint64_t mask) = 0;
    // Gives up the rest of the time slice, so a pinned thread moves.
    virtual void Yield() = 0;
};

// The machine this runs on: <cpuid.h>, sched_getaffinity/sched_setaffinity.
ProcessorPlatform& HostProcessorPlatform();

class CCpuProbe {
public:
    enum Status : int { kNoHt = 0, kHtFound = 1, kHtNotFound = 3, kAffinityNarrow = 8 };

    explicit CCpuProbe(ProcessorPlatform& platform) : m_platform(platform) {}

    unsigned MaxCpuidLeaf();
    bool IsGenuineIntel();
    bool HtSupported();
    unsigned CoreCountMinusOne();
    // Prints "------> Number of Logical Proc per physical processor: %d".
    int CountCpus(unsigned& threadsPerCore, unsigned& coresPerPackage, unsigned& packages);
    // The product, or 1 when it is below 1.
    int LogicalCpuNum();

private:
    ProcessorPlatform& m_platform;
};

// LogicalCpuNum on the host.
int LogicalCpuNum();
