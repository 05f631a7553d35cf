// Every registered matcher runs the shared vector table, plain and with filler
// bytes before or after the text at every offset up to 64 (positions shift
// with the filler before).
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/check_case.h"
#include "harness/verification.h"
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

// The registry states what each algorithm needs of a set, so the runner can
// refuse a set before Init and say why; the verification rows state which
// sets Init takes. The two must agree on every vector and on sets at every bound.
TEST(SharedVectors, RegistryNeedsAgreeWithWhatInitTakes) {
    std::vector<PatternSet> sets;
    for (const Vector& v : SharedVectors()) sets.push_back(v.set);
    const std::string y32767(32767, 'y');
    for (const PatternSet& s : std::vector<PatternSet>{
             {}, {""}, {"a"}, {"ab"}, {"abc"}, {"abcd"}, {"abcd", ""}, {"abcd", "abc"}, {std::string(255, 'x')},
             {std::string(256, 'x')}, {"ab", y32767}, {"ab", y32767 + "y"}})
        sets.push_back(s);
    for (AlgorithmId id = 0; id < ALG_COUNT; ++id) {
        for (const PatternSet& set : sets) {
            std::vector<int> lengths;
            std::string sizes;
            for (const std::string& p : set) {
                lengths.push_back(static_cast<int>(p.size()));
                sizes += ' ';
                sizes += std::to_string(p.size());
            }
            const bool met = CheckNeeds(AlgorithmTable()[id].needs,
                                        FactsOf(static_cast<int>(lengths.size()), lengths.data()),
                                        -1) == NeedUnmet::None;
            // COM's bound on the longest key is the runner's own: its Init
            // would take the set, only slowly.
            if (id == ALG_COM && !lengths.empty() && *std::max_element(lengths.begin(), lengths.end()) > 32767) {
                EXPECT_FALSE(met);
                continue;
            }
            const bool serves = verification::Serves(id, set);
            EXPECT_EQ(met, serves) << GetAlgorithmName(id) << ", keys of" << sizes << " bytes";
        }
    }
}

TEST(SharedVectors, EveryRowIsItsOwnCase) {
    const auto& table = SharedVectors();
    for (size_t i = 0; i < table.size(); ++i)
        for (size_t j = i + 1; j < table.size(); ++j) {
            EXPECT_FALSE(std::string(table[i].group) == table[j].group && std::string(table[i].name) == table[j].name)
                << table[i].group << "/" << table[i].name << " named twice";
            EXPECT_FALSE(table[i].set == table[j].set && table[i].text == table[j].text)
                << table[i].group << "/" << table[i].name << " repeats " << table[j].group << "/" << table[j].name;
        }
}

// Each vector also runs behind 1..64 filler bytes and followed by 1..64,
// which moves every position and meets every alignment a kernel may assume.
TEST_P(VectorSuite, MatchesDeclaredReports) {
    for (const Vector& v : SharedVectors())
        EXPECT_EQ(CheckCase(GetParam(), v.set, v.text, CaseOptions{64}), "") << v.group << "/" << v.name;
}

INSTANTIATE_TEST_SUITE_P(Registered, VectorSuite, testing::Range(0, static_cast<int>(ALG_COUNT)),
                         [](const testing::TestParamInfo<AlgorithmId>& i) { return GetAlgorithmName(i.param); });

}  // namespace
