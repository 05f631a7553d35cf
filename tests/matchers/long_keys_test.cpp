// Keys longer than a 16-bit length field: found whole beside a short key
// inside them, and not when the text stops a byte short. For the window
// matchers that keep a key's length of their own (the shared vectors hold
// such keys only where nothing long is found: every matcher runs them).
#include <gtest/gtest.h>

#include <string>

#include "registry/registry.h"
#include "tests/support/matcher_run.h"

namespace {

using vtest::Load;
using vtest::Reports;
using vtest::ScanAll;

class LongKeys : public testing::TestWithParam<AlgorithmId> {};

TEST_P(LongKeys, LengthsBeyondSixteenBits) {
    std::string big(70000, 'q');
    big += "end";
    auto l = Load(GetParam(), {big, "qe"});
    ASSERT_GT(l.initResult, 0);
    const std::string text = "qq" + big + "q";
    EXPECT_EQ(ScanAll(*l.matcher, text), (Reports{{0, 2}, {1, 70001}}));
    EXPECT_EQ(ScanAll(*l.matcher, text.substr(0, text.size() - 2)), (Reports{{1, 70001}}));
}

INSTANTIATE_TEST_SUITE_P(WindowMatchers, LongKeys, testing::Values(ALG_BANDBOM, ALG_BDM),
                         [](const testing::TestParamInfo<AlgorithmId>& i) { return GetAlgorithmName(i.param); });

}  // namespace
