// The group configuration file: its written form and the reading rules.
#include <memory>

#include "core/bom.h"
#include "registry/registry.h"
#include "matchers/automata/ac.h"
#include "matchers/automata/dtm.h"
#include "matchers/automata/gmsm.h"
#include "matchers/length_grouping/com.h"
#include "matchers/length_grouping/group_config.h"
#include "matchers/length_grouping/group_trainer.h"
#include "matchers/variants/sog2.h"
#include "matchers/wu_manber/wm.h"
#include "tests/support/length_grouping.h"

namespace {

using namespace lgtest;

// Checks how group bounds, algorithm codes and weights travel between three vectors and a
// three-line text file, then which matcher class each code creates. The fixture writes raw bytes
// under the test root and reads them back through the drive-C name, so both names must reach the
// same file. Later tests skip the file and call the formatter and parser on text directly.
class GroupConfig : public RootTest {
protected:
    // Writes text as the group file and reads it back; returns the result.
    int Read(const std::string& text) {
        WriteFileBytes(GroupConfigPath(), text);
        return CCOM::ReadGroupConfig("C:\\config\\GroupConfig_D.txt", bounds, codes, weights);
    }
    // Shared by successive reads within one test and not cleared here, so the cases expecting
    // empty vectors also show that a read replaces earlier values.
    std::vector<int> bounds, codes, weights;
};

TEST_F(GroupConfig, WrittenFormRoundTrips) {
    ASSERT_EQ(CGroupTrainerTestPeer::WriteGroupInfo({8, 20}, {0, 4}, {15, 31}, "C:\\config\\GroupConfig_D.txt"), 0);
    // Each line starts with its own count, and CRLF separates the lines without following the last
    // one.
    EXPECT_EQ(ReadFileBytes(GroupConfigPath()), "2\t8\t20\r\n2\t0\t4\r\n2\t15\t31");
    ASSERT_EQ(CCOM::ReadGroupConfig("C:\\config\\GroupConfig_D.txt", bounds, codes, weights), 0);
    EXPECT_EQ(bounds, (std::vector<int>{8, 20}));
    EXPECT_EQ(codes, (std::vector<int>{0, 4}));
    EXPECT_EQ(weights, (std::vector<int>{15, 31}));
}

TEST_F(GroupConfig, ReadingRules) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> bounds, codes, weights;
    };
    // The first line's count is capped by the bounds present: 3 with only 8 and 20 gives two
    // groups, dropping the third code and weight. Later lines' counts are skipped unread, and
    // absent values become 0, so "9 4" yields weights 4 and 0.
    const Case cases[] = {
        {"lf", "2 8 20\n2 0 4\n2 15 31\n", {8, 20}, {0, 4}, {15, 31}},
        {"cr_cr_lf", "2\t8\t20\r\r\n2\t0\t4\r\r\n2\t15\t31", {8, 20}, {0, 4}, {15, 31}},
        {"count_above_bounds", "3\t8\t20\n3\t1\t2\t3\n3\t5\t6\t7\n", {8, 20}, {1, 2}, {5, 6}},
        {"codes_only_count", "2\t8\t20\n2\n2\t15\t31\n", {8, 20}, {0, 0}, {15, 31}},
        {"short_weights", "2\t8\t20\n2\t3\t3\n9\t4\n", {8, 20}, {3, 3}, {4, 0}},
        {"extra_tokens_and_lines", "1\t8\t20\n1\t2\t5\n1\t9\t9\n7 7 7\n", {8}, {2}, {9}},
        {"counts_not_compared", "2\t8\t20\n0\t5\t5\n-4\t1\t2\n", {8, 20}, {5, 5}, {1, 2}},
        {"atoi_tokens", "2\t+8x\t20abc\n2\t-1\tz\n2\t007\t3.5\n", {8, 20}, {-1, 0}, {7, 3}},
        {"empty_lines_dropped", "\n2\t8\t20\n\n2\t0\t4\n\r\n2\t15\t31\n", {8, 20}, {0, 4}, {15, 31}},
        {"zero_count", "0\t8\n0\n0\n", {}, {}, {}},
        {"negative_count", "-2\t8\t20\n2\n2\n", {}, {}, {}},
        {"no_number", "x\t8\n1\n1\n", {}, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read(c.text), 0) << c.name;
        EXPECT_EQ(bounds, c.bounds) << c.name;
        EXPECT_EQ(codes, c.codes) << c.name;
        EXPECT_EQ(weights, c.weights) << c.name;
    }
}

TEST_F(GroupConfig, Failures) {
    // The empty second line is dropped: only two lines remain.
    EXPECT_EQ(Read("2\t8\t20\n\n2\t15\t31\n"), -1);
    // A single line fails: codes and weights may lack values, but their lines must exist.
    EXPECT_EQ(Read("2\t8\t20\r\n"), -1);
    EXPECT_EQ(Read(""), -1);
    EXPECT_EQ(CCOM::ReadGroupConfig("C:\\config\\missing.txt", bounds, codes, weights), -1);
    EXPECT_TRUE(bounds.empty());
    EXPECT_EQ(CCOM::ReadGroupConfig(nullptr, bounds, codes, weights), -1);
}

TEST(GroupConfigText, FormatAndParseDirectly) {
    EXPECT_EQ(FormatGroupConfig({}, {}, {}), "0\r\n0\r\n0");
    EXPECT_EQ(FormatGroupConfig({-1, 2147483647}, {7, -3}, {0, 1}), "2\t-1\t2147483647\r\n2\t7\t-3\r\n2\t0\t1");
    std::vector<int> b, c, w;
    // Out-of-range numbers clamp to the int limits instead of wrapping.
    const char* lines[] = {"1 99999999999999", "1 5", "1 -99999999999999"};
    ASSERT_EQ(ParseGroupConfig(3, lines, b, c, w), 0);
    EXPECT_EQ(b, std::vector<int>{2147483647});
    EXPECT_EQ(w, std::vector<int>{-2147483647 - 1});
    // The same array fails with a line count of 2, because the weights line is then out of reach.
    EXPECT_EQ(ParseGroupConfig(2, lines, b, c, w), -1);
}

TEST(GroupConfigText, CodesCreateTheirMatchers) {
    // The null pointer argument only carries the expected type; the cast tests the created
    // object's runtime type, and the unique_ptr frees it.
    auto is = [](int code, auto* typed) {
        std::unique_ptr<CPatternMatcher> m(CreateGroupMatcher(code));
        return m != nullptr && dynamic_cast<decltype(typed)>(m.get()) != nullptr;
    };
    EXPECT_TRUE(is(GROUP_ALG_WM, static_cast<CWM*>(nullptr)));
    EXPECT_TRUE(is(GROUP_ALG_AC, static_cast<CAC*>(nullptr)));
    EXPECT_TRUE(is(GROUP_ALG_SOG2, static_cast<CSOG2*>(nullptr)));
    EXPECT_TRUE(is(GROUP_ALG_DTM, static_cast<CDTM*>(nullptr)));
    EXPECT_TRUE(is(GROUP_ALG_GMSM, static_cast<CGMSM*>(nullptr)));
    // BOM for 0 and for every code outside 0..5.
    for (int code : {0, 6, 7, -1, 1000}) EXPECT_TRUE(is(code, static_cast<CBOM*>(nullptr))) << code;
}

}  // namespace
