#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ui/sort_list_logic.h"

namespace {

std::vector<std::string> Sorted(const std::vector<std::string>& texts, bool ascending) {
    std::vector<int> order = SortRows(static_cast<int>(texts.size()), [&](int a, int b) {
        return CompareItems(texts[a], texts[b], ascending);
    });
    std::vector<std::string> out;
    for (int i : order) out.push_back(texts[i]);
    return out;
}

TEST(SortList, IsNumber) {
    EXPECT_TRUE(IsNumber(""));
    EXPECT_TRUE(IsNumber("0"));
    EXPECT_TRUE(IsNumber("0123456789"));
    for (const char* s : {"1.5", "250.425", "0.000", ".5", "5.", "1000.000"}) EXPECT_TRUE(IsNumber(s)) << s;
    for (const char* s : {"-1", "+1", " 1", "1 ", "1.2.3", "1e3", "1,5", "x", "inf", "９"})
        EXPECT_FALSE(IsNumber(s)) << s;
}

TEST(SortList, CountsAndFiguresSortAsNumbers) {
    EXPECT_EQ(Sorted({"100", "9", "10"}, true), (std::vector<std::string>{"9", "10", "100"}));
    EXPECT_EQ(Sorted({"100", "9", "10"}, false), (std::vector<std::string>{"100", "10", "9"}));
    EXPECT_EQ(Sorted({"9.000", "10.000", "1.500"}, true),
              (std::vector<std::string>{"1.500", "9.000", "10.000"}));
    EXPECT_EQ(Sorted({"9.000", "10.000", "1.500"}, false),
              (std::vector<std::string>{"10.000", "9.000", "1.500"}));
    // The speeds of a test: as text, 38.527 would come last.
    EXPECT_EQ(Sorted({"250.425", "0.147", "38.527", "182.127", "154.108"}, true),
              (std::vector<std::string>{"0.147", "38.527", "154.108", "182.127", "250.425"}));
    EXPECT_EQ(Sorted({"WM", "BOM", "AC", "BF"}, true), (std::vector<std::string>{"AC", "BF", "BOM", "WM"}));
}

TEST(SortList, CompareItemsAsymmetricRules) {
    struct Case { const char* a; const char* b; bool asc; int expect; } cases[] = {
        {"7", "7", true, -1},        // equal numbers are never equal
        {"7", "7", false, 1},
        {"abc", "abc", true, 0},     // equal texts are
        {"abc", "abc", false, 0},
        {"", "5", true, -1},         // "" is a number of value 0
        {"", "0", true, -1},
        {"5", "", true, 1},
        {"5", "x", true, 1},         // b is converted unseen: "x" is 0
        {"5", "12abc", true, -1},    // conversion stops at the first non-digit
        {"5", "4.9.9", true, 1},     // ... or the second decimal point: 4.9
        {"38.527", "250.425", true, -1},
        {"1.5", "1.50", true, -1},   // equal values, different texts
        {"1.5", "1.50", false, 1},
        {"x", "5", true, 1},         // a not a number: byte-wise
        {"ab", "abc", true, -1},     // the end of a string counts as byte 0
        {"abc", "ab", false, -1},
        {"\xe7\xae\x97", "a", true, 1},  // unsigned bytes
        {"99999999999999999999", "5", true, 1},  // no overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareItems(c.a, c.b, c.asc), c.expect) << c.a << " vs " << c.b << " asc " << c.asc;

    // Only the first 99 characters count.
    std::string a(99, 'a'), b(99, 'a');
    EXPECT_EQ(CompareItems(a + "x", b + "y", true), 0);
    EXPECT_EQ(CompareItems(std::string(98, 'a') + "x", b + "y", true), 1);
}

TEST(SortList, ColumnsFillTheWidthWithoutCuttingFigures) {
    struct Case {
        std::vector<int> wanted, least;
        int available;
        std::vector<int> expect;  // empty: only the invariants are checked
    } cases[] = {
        {{80, 100, 90}, {40, 50, 30}, 270, {80, 100, 90}},     // exact
        {{80, 100, 90}, {40, 50, 30}, 540, {160, 200, 180}},   // room in proportion
        {{80, 100, 90}, {40, 50, 30}, 200, {}},                // headers give way
        {{80, 100, 90}, {40, 50, 30}, 120, {40, 50, 30}},      // down to the figures
        {{80, 100, 90}, {40, 50, 30}, 60, {}},                 // then everything shrinks
        {{80, 100, 90}, {40, 50, 30}, 0, {1, 1, 1}},
        {{7}, {3}, 5, {5}},
        {{}, {}, 100, {}},
        {{0, -5, 10}, {0, 0, 20}, 30, {}},                     // nonsense in: still the sum
    };
    for (const Case& c : cases) {
        const std::vector<int> w = FitColumns(c.wanted, c.least, c.available);
        ASSERT_EQ(w.size(), c.wanted.size());
        if (!c.expect.empty()) {
            EXPECT_EQ(w, c.expect) << c.available;
        }
        if (w.empty()) continue;
        long long sum = 0, least = 0;
        for (size_t i = 0; i < w.size(); ++i) {
            sum += w[i];
            EXPECT_GE(w[i], 1);
            least += std::clamp(c.least[i], 1, std::max(c.wanted[i], 1));
        }
        // The columns fill the width exactly whenever one pixel each fits.
        if (c.available >= static_cast<int>(w.size())) {
            EXPECT_EQ(sum, c.available) << c.available;
        }
        // While the figures fit, none is cut.
        if (least <= c.available) {
            for (size_t i = 0; i < w.size(); ++i) EXPECT_GE(w[i], c.least[i]) << c.available << " col " << i;
        }
    }
    // Headers give way in proportion to what each would give (70 of 40, 50, 60).
    EXPECT_EQ(FitColumns({80, 100, 90}, {40, 50, 30}, 200), (std::vector<int>{61, 77, 62}));
}

TEST(SortList, ColumnClickToggle) {
    SortState s;
    EXPECT_EQ(s.m_sortColumn, -1);
    EXPECT_EQ(s.m_bAscending, 1);
    s.OnColumnClick(4);
    EXPECT_EQ(s.m_sortColumn, 4);
    EXPECT_EQ(s.m_bAscending, 1);
    s.OnColumnClick(4);
    EXPECT_EQ(s.m_bAscending, 0);
    s.OnColumnClick(4);
    EXPECT_EQ(s.m_bAscending, 1);
    s.OnColumnClick(4);
    s.OnColumnClick(1);  // another column starts ascending
    EXPECT_EQ(s.m_sortColumn, 1);
    EXPECT_EQ(s.m_bAscending, 1);
}

TEST(SortList, SortRowsStaysInBoundsForAnyComparison) {
    std::mt19937 rng(7);
    for (int n : {0, 1, 2, 3, 17, 100}) {
        std::vector<int> order = SortRows(n, [&](int, int) { return static_cast<int>(rng() % 3) - 1; });
        std::vector<int> seen(n, 0);
        ASSERT_EQ(static_cast<int>(order.size()), n);
        for (int i : order) {
            ASSERT_GE(i, 0);
            ASSERT_LT(i, n);
            ++seen[i];
        }
        for (int c : seen) EXPECT_EQ(c, 1);  // a permutation
    }
    // Equal numbers: ascending keeps the rows' order, descending reverses it.
    std::vector<std::string> same = {"5", "5", "5"};
    std::vector<int> up = SortRows(3, [&](int a, int b) { return CompareItems(same[a], same[b], true); });
    EXPECT_EQ(up, (std::vector<int>{0, 1, 2}));
    std::vector<int> down = SortRows(3, [&](int a, int b) { return CompareItems(same[a], same[b], false); });
    EXPECT_EQ(down, (std::vector<int>{2, 1, 0}));
}

TEST(SortList, RowColoursFollowDisplayPosition) {
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(RowBackground(i), (i % 2) ? 0xe6e6e6u : 0xffffffu) << i;
        EXPECT_EQ(RowTextColor(i), 0u);
    }
}

TEST(SortList, HeaderArrowGeometry) {
    const HeaderRect item{81, 0, 162, 20};  // b = 5
    HeaderItemLayout plain = LayoutHeaderItem(item, false, false, true);
    EXPECT_EQ(plain.text, (HeaderRect{86, 0, 157, 20}));
    EXPECT_TRUE(plain.drawText);
    EXPECT_TRUE(plain.arrow.empty());

    HeaderItemLayout pressed = LayoutHeaderItem(item, true, false, true);
    EXPECT_EQ(pressed.text, (HeaderRect{87, 2, 158, 20}));

    HeaderItemLayout up = LayoutHeaderItem(item, false, true, true);
    EXPECT_EQ(up.text, (HeaderRect{86, 0, 142, 20}));
    ASSERT_EQ(up.arrow.size(), 2u);
    EXPECT_TRUE(up.arrow[0].highlight);
    EXPECT_EQ(up.arrow[0].points, (std::vector<std::pair<int, int>>{{152, 5}, {157, 14}, {145, 14}}));
    EXPECT_FALSE(up.arrow[1].highlight);
    EXPECT_EQ(up.arrow[1].points, (std::vector<std::pair<int, int>>{{146, 14}, {152, 4}}));

    HeaderItemLayout down = LayoutHeaderItem(item, false, true, false);
    ASSERT_EQ(down.arrow.size(), 2u);
    EXPECT_EQ(down.arrow[0].points, (std::vector<std::pair<int, int>>{{156, 5}, {151, 15}}));
    EXPECT_EQ(down.arrow[1].points, (std::vector<std::pair<int, int>>{{150, 15}, {146, 5}, {156, 5}}));

    // Each segment stops short of its end point; the next one starts there.
    EXPECT_EQ(StrokePixels(HeaderStroke{true, {{0, 0}, {3, 0}, {3, 2}}}),
              (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}}));
    for (const HeaderStroke& s : up.arrow)
        for (const auto& p : StrokePixels(s)) EXPECT_NE(p, s.points.back());

    // The sorted column needs more than 5b pixels for its text.
    EXPECT_FALSE(LayoutHeaderItem(HeaderRect{0, 0, 25, 20}, false, true, true).drawText);
    EXPECT_TRUE(LayoutHeaderItem(HeaderRect{0, 0, 26, 20}, false, true, true).drawText);
    EXPECT_EQ(LayoutHeaderItem(HeaderRect{0, 0, 25, 20}, false, true, true).arrow.size(), 2u);
}

}  // namespace
