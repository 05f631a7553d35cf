/*
 * Checks how the CPU probe turns CPUID answers and affinity pinning into counts of threads, cores
 * and packages, without depending on the host's processors. A fake platform holds the described
 * machine and answers leaf 1 with the APIC ID of the processor pinned at that moment, so a probe
 * that counts them has to pin, read and restore. The faked tests fill in a machine, run it through
 * one helper and compare counts and printed text. The last test asks the real host, where only a
 * lower bound can be known.
 */
#include "harness/cpu_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A machine described by its CPUID answers and the APIC ID of each processor.
class FakePlatform : public ProcessorPlatform {
public:
    bool intel = true;
    bool ht = true;
    unsigned maxLeaf = 11;
    unsigned logicalPerPackage = 1;
    unsigned coresMinusOne = 0;
    std::vector<unsigned> apicIds;  // by processor number
    // Zero means the process may use the whole system mask; a narrower value makes the two masks
    // differ.
    uint64_t processMask = 0;
    uint64_t pinned = 0;
    int pins = 0;

    bool Cpuid(uint32_t leaf, uint32_t, CpuidRegs& r) override {
        r = CpuidRegs{};
        if (leaf == 0) {
            r.eax = maxLeaf;
            if (intel) {
                r.ebx = 0x756E6547u;
                r.edx = 0x49656E69u;
                r.ecx = 0x6C65746Eu;
            } else {
                r.ebx = 0x68747541u;  // "AuthenticAMD"
                r.edx = 0x69746E65u;
                r.ecx = 0x444D4163u;
            }
        } else if (leaf == 1) {
            r.edx = 1u | (ht ? 1u << 28 : 0u);
            r.ebx = (logicalPerPackage << 16) | (CurrentApic() << 24);
        } else if (leaf == 4) {
            // Bits 26 to 31 hold the core count less one, so two cores are stored as 1.
            r.eax = coresMinusOne << 26;
        }
        return true;
    }
    unsigned ProcessorCount() override { return static_cast<unsigned>(apicIds.size()); }
    void AffinityMasks(uint64_t& process, uint64_t& system) override {
        // One bit for each processor, 8 processors giving 0xFF; the shift needs fewer than 64
        // entries.
        system = (1ULL << apicIds.size()) - 1;
        process = processMask != 0 ? processMask : system;
    }
    bool SetAffinity(uint64_t mask) override {
        pinned = mask;
        ++pins;
        return true;
    }
    void Yield() override {}

    // Finds the processor whose single-bit mask was set last; before a pin, or under a mask of
    // several bits, it answers as processor 0.
    unsigned CurrentApic() const {
        for (size_t i = 0; i < apicIds.size(); ++i)
            if (pinned == (1ULL << i)) return apicIds[i];
        return apicIds.empty() ? 0 : apicIds[0];
    }
};

struct Result {
    int status;
    unsigned threads, cores, packages;
    int logical;
    std::string printed;
};

Result Probe(FakePlatform& f) {
    CCpuProbe probe(f);
    Result r{};
    testing::internal::CaptureStdout();
    r.status = probe.CountCpus(r.threads, r.cores, r.packages);
    r.logical = probe.LogicalCpuNum();
    r.printed = testing::internal::GetCapturedStdout();
    return r;
}

TEST(CpuProbe, TwoPackagesTwoCoresTwoThreads) {
    FakePlatform f;
    f.logicalPerPackage = 4;
    f.coresMinusOne = 1;
    // Four logical processors over two cores leave two threads a core, so bit 0 of an ID is the
    // thread, bit 1 the core and bit 2 the package: ID 5 (101) is thread 1, core 0, package 1.
    f.apicIds = {0, 1, 2, 3, 4, 5, 6, 7};
    Result r = Probe(f);
    EXPECT_EQ(r.status, CCpuProbe::kHtFound);
    EXPECT_EQ(r.threads, 2u);
    EXPECT_EQ(r.cores, 2u);
    EXPECT_EQ(r.packages, 2u);
    EXPECT_EQ(r.logical, 8);
    EXPECT_EQ(f.pinned, 0xFFu);  // the process's own mask is restored
    EXPECT_EQ(r.printed, std::string() +
                             "------> Number of Logical Proc per physical processor: 4\n"
                             "------> Number of Logical Proc per physical processor: 4\n");
}

TEST(CpuProbe, OnePackageFourCoresOneThread) {
    FakePlatform f;
    f.logicalPerPackage = 4;
    f.coresMinusOne = 3;
    f.apicIds = {0, 1, 2, 3};
    Result r = Probe(f);
    EXPECT_EQ(r.status, CCpuProbe::kHtNotFound);
    EXPECT_EQ(r.threads, 1u);
    EXPECT_EQ(r.cores, 4u);
    EXPECT_EQ(r.packages, 1u);
    EXPECT_EQ(r.logical, 4);
}

TEST(CpuProbe, NonIntelCountsProcessorsTimesCores) {
    FakePlatform f;
    f.intel = false;
    f.logicalPerPackage = 16;
    f.coresMinusOne = 0;
    f.apicIds = {0, 1, 2, 3, 4, 5};
    Result r = Probe(f);
    EXPECT_EQ(r.status, CCpuProbe::kNoHt);
    EXPECT_EQ(r.logical, 6);
    EXPECT_EQ(f.pins, 0);  // never pinned
    EXPECT_NE(r.printed.find("processor: 1\n"), std::string::npos);

    f.coresMinusOne = 1;  // leaf 4 present: counted without a vendor test
    EXPECT_EQ(Probe(f).logical, 12);
    f.maxLeaf = 2;  // leaf 4 absent
    EXPECT_EQ(Probe(f).logical, 6);
}

TEST(CpuProbe, NarrowAffinityGivesOne) {
    FakePlatform f;
    f.logicalPerPackage = 2;
    f.coresMinusOne = 0;
    f.apicIds = {0, 1, 2, 3};
    // Narrower than the system mask 0xF, so the probe cannot visit all four processors and gives
    // up before pinning.
    f.processMask = 0x3;
    Result r = Probe(f);
    EXPECT_EQ(r.status, CCpuProbe::kAffinityNarrow);
    EXPECT_EQ(r.packages, ~0u);
    EXPECT_EQ(r.logical, 1);
    EXPECT_EQ(f.pins, 0);
}

TEST(CpuProbe, HostAnswersAtLeastOne) {
    testing::internal::CaptureStdout();
    const int n = LogicalCpuNum();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_GE(n, 1);
    EXPECT_EQ(out.rfind("------> Number of Logical Proc per physical processor: ", 0), 0u);
}

}  // namespace
