#include "util/isa.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct IsaEnv : ::testing::Test {
    void TearDown() override {
        ForceIsa(std::nullopt);
        unsetenv("VELMARK_ISA");
    }
};

TEST_F(IsaEnv, ChoiceNeverExceedsTheHost) {
    const IsaPath best = BestHostIsa();
    EXPECT_EQ(SelectedIsa(), best);
    for (const char* name : {"scalar", "sse4.2", "avx2", "avx512"}) {
        setenv("VELMARK_ISA", name, 1);
        const IsaPath asked = *ParseIsa(name);
        EXPECT_EQ(SelectedIsa(), static_cast<int>(asked) < static_cast<int>(best) ? asked : best) << name;
    }
    // An unknown name leaves the best path, and a forced path beats the environment.
    setenv("VELMARK_ISA", "sse9", 1);
    EXPECT_EQ(SelectedIsa(), best);
    setenv("VELMARK_ISA", "avx512", 1);
    ForceIsa(IsaPath::kScalar);
    EXPECT_EQ(SelectedIsa(), IsaPath::kScalar);
}

TEST_F(IsaEnv, AvailablePathsRunFromScalarToTheBest) {
    const auto paths = AvailableIsas();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), IsaPath::kScalar);
    EXPECT_EQ(paths.back(), BestHostIsa());
    for (IsaPath p : paths) EXPECT_EQ(ParseIsa(IsaName(p)), p);
    // Each level implies the ones below it in what the kernels may assume.
    if (BestHostIsa() >= IsaPath::kAvx2) {
        EXPECT_TRUE(HostCpuFeatures().sse42);
    }
    if (BestHostIsa() == IsaPath::kAvx512) {
        EXPECT_TRUE(HostCpuFeatures().avx2);
    }
}

}  // namespace
