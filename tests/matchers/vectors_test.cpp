// Every registered matcher runs the shared vector table, plain and with filler
// bytes around the text at several offsets (positions shift with the filler).
#include <gtest/gtest.h>

#include "tests/support/matcher_traits.h"
#include "tests/support/vectors.h"

namespace {

using namespace vtest;

class VectorSuite : public testing::TestWithParam<AlgorithmId> {};

TEST(SharedVectors, BruteForceAgreesWithTheTable) {
    for (const Vector& v : SharedVectors()) {
        EXPECT_EQ(Reference(v.set, v.text), v.expected) << v.group << "/" << v.name;
        auto l = Load(ALG_BF, v.set);
        EXPECT_EQ(ScanAll(*l.matcher, v.text), v.expected) << v.group << "/" << v.name;
    }
}

TEST(SharedVectors, FailureMessageIsAPastableRow) {
    using namespace std::string_literals;
    const PatternSet set = {"\x00" "a"s, "b\xff"s};
    const std::string text = "\x00" "ab\xff"s;
    EXPECT_EQ(Describe(set, text), R"({"regressions", "NAME", {"\x00" "a"s, "b\xff"s}, "\x00" "ab\xff"s, {{0, 0}, {1, 2}}},)");
    // The same row, pasted.
    const Vector pasted = {"regressions", "NAME", {"\x00" "a"s, "b\xff"s}, "\x00" "ab\xff"s, {{0, 0}, {1, 2}}};
    EXPECT_EQ(pasted.set, set);
    EXPECT_EQ(pasted.text, text);
    EXPECT_EQ(Reference(pasted.set, pasted.text), pasted.expected);
}

TEST_P(VectorSuite, MatchesDeclaredReports) {
    const AlgorithmId id = GetParam();
    const MatcherTraits& traits = TraitsOf(id);
    for (IsaPath isa : PathsToRun(traits)) {
        ForcedIsa forced(isa);
        for (const Vector& v : SharedVectors()) {
            const std::string row = std::string(v.group) + "/" + v.name + " (" + IsaName(isa) + ")";
            auto l = Load(id, v.set);
            ASSERT_NE(l.matcher, nullptr);
            const bool serves = traits.serves == nullptr || traits.serves(v.set);
            if (!serves) {
                EXPECT_LT(l.initResult, 0) << row;
                continue;
            }
            ASSERT_GE(l.initResult, 0) << row;
            // Filler before the text moves every position; a few lengths catch
            // alignment assumptions.
            const std::string fillers[] = {"", "#", "\x01\x02\x03", "@@@@@@@", "~~~~~~~~~~~~~~~~"};
            for (const std::string& pre : fillers) {
                for (const std::string& post : {std::string(), std::string("%%%%%")}) {
                    const std::string text = pre + v.text + post;
                    bool changed = false;
                    const Reports got = ScanAll(*l.matcher, text, 0, &changed);
                    const Reports bf = Reference(v.set, text);
                    EXPECT_EQ(Compare(traits, v.set, text, bf, got), "")
                        << row << " pre " << pre.size() << " post " << post.size() << "\n"
                        << Describe(v.set, text);
                    EXPECT_FALSE(changed) << row << ": text not restored";
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Registered, VectorSuite, testing::Range(0, static_cast<int>(ALG_COUNT)),
                         [](const testing::TestParamInfo<AlgorithmId>& i) { return GetAlgorithmName(i.param); });

}  // namespace
