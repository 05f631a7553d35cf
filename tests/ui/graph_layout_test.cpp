/*
 * Checks the bar chart's geometry, axis, texts and SVG without opening a window. MainChart sizes
 * and configures a chart, Draw gives it values, and Texts, Bars, Marks and Names pick the recorded
 * drawing items back out of its two layers. The grid layer holds the frame, grid lines, names and
 * marks, and the plot layer holds the bars. ChartRaster paints one layer into pixels, while
 * ComposeChart joins both by OR. The layers come into being with the first InvalidateCtrl and keep
 * that size through OnSize; only Resize makes them anew.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "ui/dialog_units_logic.h"
#include "ui/graph_layout_logic.h"

namespace {

constexpr int kW = 281, kH = 151;  // the speed chart's client area
constexpr ChartColor kBack = ChartRgb(0, 0, 64);
constexpr ChartColor kGrid = ChartRgb(192, 192, 255);
// Bars are recognized by this exact colour, so it has to stay equal to the one the chart fills
// them with, and different from the other two.
constexpr ChartColor kBar = ChartRgb(0, 255, 255);

// The layers already exist in the chart returned here, with a range of 0 to 100 and no bars, so
// tests can read them at once.
CGraphLayout MainChart(const std::string& title = "(MB/s)") {
    CGraphLayout g;
    ConfigureMainChart(g, kW, kH, title);
    return g;
}

// DrawBars gets a single count for both arrays, so names must have at least as many entries as
// values; a shorter list would be read past its end.
void Draw(CGraphLayout& g, const std::vector<double>& values, const std::vector<std::string>& names) {
    g.DrawBars(values.data(), static_cast<int>(values.size()), names.data(), "");
}

// Copies the texts in the order they were drawn, which the tests that index the result rely on.
std::vector<ChartPrimitive> Texts(const ChartLayer& layer) {
    std::vector<ChartPrimitive> out;
    for (const ChartPrimitive& p : layer.items)
        if (p.kind == ChartPrimitive::Text) out.push_back(p);
    return out;
}

// Gives the bars in the order of the values, so bars[i] belongs to value i. A bar of no height is
// still recorded and counted, which is why the tests of zero values can look at it.
std::vector<ChartRect> Bars(const CGraphLayout& g) {
    std::vector<ChartRect> out;
    for (const ChartPrimitive& p : g.PlotLayer().items)
        if (p.kind == ChartPrimitive::Fill && p.color == kBar) out.push_back(p.rect);
    return out;
}

// The value marks, bottom one first.
std::vector<std::string> Marks(const CGraphLayout& g) {
    std::vector<std::string> out;
    // Of the grid layer's texts, the marks are those aligned at their top right corner: they end
    // just left of the plot.
    for (const ChartPrimitive& p : Texts(g.GridLayer()))
        if (p.align == ChartTextAlign::TopRight) out.push_back(p.text);
    return out;
}

// The wizard's eleven, in running order, and the other algorithms a test
// from the command line may run.
const std::vector<std::string> kWizardNames = {"AC",  "BOM", "DTM",        "GMSM",     "SOG2", "IWM",
                                               "WM",  "COM", "GroupMatch", "UrlMatch", "BF"};
const std::vector<std::string> kOtherNames = {"BandBOM",   "BDM",       "DatBOM",  "HashMatch",     "ImprSOG2",
                                              "IntegerMatch", "LDM",   "MapBOM",  "NocaseBOM", "SuffTrieMatch",
                                              "Hyperscan"};

// Edges are half-open: a box ending at x = 10 and one starting at x = 10 only touch and do not
// overlap.
bool Overlap(const ChartRect& a, const ChartRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The bar names: texts with a title.
std::vector<ChartPrimitive> Names(const CGraphLayout& g) {
    std::vector<ChartPrimitive> out;
    for (const ChartPrimitive& p : Texts(g.GridLayer()))
        if (!p.title.empty()) out.push_back(p);
    return out;
}

TEST(GraphLayout, DigitsAndSideMargin) {
    // The results fit the size of log10 of |x| cut to a whole number: 0.05 has -1.3 and gives 1,
    // 0.5 has -0.3 and gives 0, and -1000 gives 3. Zero and NaN have no usable logarithm and give
    // 0, while infinity gives 308, the exponent of the largest double, so that the margin computed
    // from it stays finite.
    struct { double x; int digits; } cases[] = {
        {0, 0}, {5, 0}, {9.99, 0}, {10, 1}, {60, 1}, {100, 2}, {120, 2}, {-1000, 3},
        {0.05, 1}, {0.5, 0}, {std::numeric_limits<double>::infinity(), 308},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (auto c : cases) EXPECT_EQ(CGraphLayout::Digits(c.x), c.digits) << c.x;

    CGraphLayout g;
    g.OnSize(kW, kH);
    g.SetRange(0, 60, 0);
    EXPECT_EQ(g.SideMargin(), 20);  // (1 + 0 + 4) * 4
    g.SetRange(-10, 10, 3);
    EXPECT_EQ(g.SideMargin(), 32);
}

TEST(GraphLayout, OnSizeSetsClientAndPlotGeometry) {
    CGraphLayout g;
    g.OnSize(kW, kH);
    EXPECT_EQ(g.m_rcClient, (ChartRect{0, 0, kW, kH}));
    EXPECT_EQ(g.m_rcPlot, (ChartRect{10, 15, kW - 10, kH - 15}));
    EXPECT_EQ(g.m_plotHeight, kH - 30);
    EXPECT_EQ(g.m_plotWidth, kW - 20);
    // The factor is pixels per unit: 121 pixels of plot over the default range of 20, from -10 to
    // 10, or 6.05.
    EXPECT_DOUBLE_EQ(g.m_factor, (kH - 30) / 20.0);
    EXPECT_FALSE(g.GridLayer().exists);  // layers come with the first InvalidateCtrl
}

TEST(GraphLayout, SetRangeFallsBackWhenUpperIsNotAboveLower) {
    // Equal limits would make the factor divide by zero. A NaN on either side makes every ordered
    // comparison false, so a test for "upper <= lower" would let it through; the range has to be
    // accepted only when upper > lower holds. The number of decimals is kept even when the limits
    // are replaced.
    struct { double lo, hi; } bad[] = {{5, 5}, {10, 1}, {0, std::nan("")}, {std::nan(""), 3}};
    for (auto c : bad) {
        CGraphLayout g;
        g.OnSize(kW, kH);
        g.SetRange(c.lo, c.hi, 2);
        EXPECT_EQ(g.m_lower, 0);
        EXPECT_EQ(g.m_upper, 100);
        EXPECT_EQ(g.m_range, 100);
        EXPECT_EQ(g.m_decimals, 2);
        EXPECT_DOUBLE_EQ(g.m_factor, (kH - 30) / 100.0);
    }
}

TEST(GraphLayout, MainChartGridLayer) {
    CGraphLayout g = MainChart();
    // Range 0..100 with no decimals: margin (2 + 0 + 4) * 4 = 24.
    EXPECT_EQ(g.m_rcPlot, (ChartRect{24, 15, kW - 24, kH - 15}));
    EXPECT_EQ(g.m_plotWidth, kW - 48);
    ASSERT_TRUE(g.GridLayer().exists);
    EXPECT_EQ(g.GridLayer().width, kW);
    EXPECT_EQ(g.GridLayer().height, kH);

    // Reading pixels from a painted layer checks the result of the drawing, not just the items
    // that were recorded.
    ChartRaster r(kW, kH);
    r.Paint(g.GridLayer());
    const ChartRect p = g.m_rcPlot;
    // The frame runs one pixel outside right and bottom.
    EXPECT_EQ(r.At(p.left, p.top), kGrid);
    EXPECT_EQ(r.At(p.right + 1, p.top), kGrid);
    EXPECT_EQ(r.At(p.right + 1, p.bottom + 1), kGrid);
    EXPECT_EQ(r.At(p.left, p.bottom + 1), kGrid);
    EXPECT_EQ(r.At(p.right + 2, p.top), kBack);
    EXPECT_EQ(r.At(p.left - 1, p.top), kBack);
    // Horizontal grid only: dotted every 4 pixels at a quarter, half, three quarters.
    for (int i = 1; i < 4; ++i) {
        // With the plot from 15 to 136 the lines lie at 45, 75 and 105, each cut down to a whole
        // pixel.
        int y = p.top + (p.bottom - p.top) * i / 4;
        EXPECT_EQ(r.At(p.left + 4, y), kGrid);
        EXPECT_EQ(r.At(p.left + 5, y), kBack);
    }
    // This is where the second vertical line would run, 24 + 233 * 2 / 5 = 117, and 8 pixels down
    // is a multiple of the dot distance. A vertical grid would therefore have a dot right here,
    // while the first horizontal line is 30 pixels below the top.
    int midX = p.left + (p.right - p.left) * 2 / 5;
    EXPECT_EQ(r.At(midX, p.top + 8), kBack);  // no vertical grid

    // The title is the only text; empty unit texts draw nothing.
    auto texts = Texts(g.GridLayer());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "(MB/s)");
    EXPECT_EQ(texts[0].align, ChartTextAlign::BottomLeft);
    EXPECT_EQ(texts[0].x0, p.left);
    EXPECT_EQ(texts[0].y0, p.top);
    EXPECT_EQ(texts[0].color, kGrid);
    EXPECT_EQ(texts[0].background, kBack);

    // The plot layer holds nothing but background.
    ChartRaster plot(kW, kH, 0xffffff);
    plot.Paint(g.PlotLayer());
    for (int y = 0; y < kH; y += 7)
        for (int x = 0; x < kW; x += 7) ASSERT_EQ(plot.At(x, y), kBack);
}

TEST(GraphLayout, UnitTextsAndTextColourBeforeSetGridColor) {
    CGraphLayout g;
    g.OnSize(200, 100);
    g.InvalidateCtrl();
    auto texts = Texts(g.GridLayer());
    ASSERT_EQ(texts.size(), 2u);  // "Samples" and "Y units"; the title is empty
    EXPECT_EQ(texts[0].text, "Samples");
    EXPECT_EQ(texts[0].align, ChartTextAlign::TopCenter);
    EXPECT_EQ(texts[0].x0, (g.m_rcPlot.left + g.m_rcPlot.right) / 2);
    EXPECT_EQ(texts[0].y0, g.m_rcPlot.bottom + 4);
    EXPECT_EQ(texts[0].color, ChartRgb(0, 0, 0));  // the context's default text colour
    EXPECT_EQ(texts[1].text, "Y units");
    EXPECT_EQ(texts[1].font, ChartFont::Vert);
    EXPECT_EQ(texts[1].align, ChartTextAlign::BaselineCenter);
    // The rotated text is centred in the margin left of the plot, so it moves when the number of
    // digits or decimals changes the margin.
    EXPECT_EQ(texts[1].x0, g.m_rcPlot.left / 2);
    EXPECT_EQ(texts[1].y0, (g.m_rcPlot.top + g.m_rcPlot.bottom) / 2);
    // Default range -10..10 with 3 decimals: margin (1 + 3 + 4) * 4.
    EXPECT_EQ(g.m_rcPlot.left, 32);
    // Both grids are on by default.
    ChartRaster r(200, 100);
    r.Paint(g.GridLayer());
    int x = g.m_rcPlot.left + (g.m_rcPlot.right - g.m_rcPlot.left) / 5;
    EXPECT_EQ(r.At(x, g.m_rcPlot.top), ChartRgb(0, 255, 255));
    // The pixel at the plot's top also belongs to the frame. The dot 4 pixels down and the gap at
    // 5 are what show a vertical line here.
    EXPECT_EQ(r.At(x, g.m_rcPlot.top + 4), ChartRgb(0, 255, 255));
    EXPECT_EQ(r.At(x, g.m_rcPlot.top + 5), ChartRgb(0, 0, 0));
}

// The axis runs in round steps to a little above the largest value: 10, 40
// and 20 on five steps of 10, the tallest bar at 40/50 of the plot.
TEST(GraphLayout, ThreeBarsScaleToTheLargestValue) {
    CGraphLayout g = MainChart();
    Draw(g, {10, 40, 20}, {"A", "B", "C"});
    EXPECT_EQ(g.m_lower, 0);
    EXPECT_DOUBLE_EQ(g.m_upper, 50);
    EXPECT_EQ(g.m_decimals, 0);
    // 50 has one digit: margin 20.
    const ChartRect p = g.m_rcPlot;
    EXPECT_EQ(p.left, 20);
    EXPECT_EQ(p.right, kW - 20);

    auto bars = Bars(g);
    ASSERT_EQ(bars.size(), 3u);
    // Each bar has two slots, one on either side of its centre. The plot is 241 pixels wide, so a
    // slot is 241 / 6 = 40 and the centres are at 60, 140 and 220. Seven eighths of a slot is 35,
    // which puts the first bar from 25 to 95 and leaves 10 pixels before the next.
    int slot = (p.right - p.left) / 6;
    const double values[] = {10, 40, 20};
    for (int i = 0; i < 3; ++i) {
        int c = p.left + slot * (2 * i + 1);
        EXPECT_EQ(bars[i].left, static_cast<int>(c - slot * 0.875));
        EXPECT_EQ(bars[i].right, static_cast<int>(c + slot * 0.875));
        EXPECT_EQ(bars[i].bottom, p.bottom);
        // Heights are cut, not rounded: 10, 40 and 20 of 50 on 121 pixels give 24, 96 and 48.
        EXPECT_EQ(p.bottom - bars[i].top, static_cast<int>(values[i] * (kH - 30) / 50.0));
    }
    EXPECT_LT(bars[1].top, bars[2].top);
    EXPECT_LT(bars[2].top, bars[0].top);

    EXPECT_EQ(Marks(g), (std::vector<std::string>{"0", "10", "20", "30", "40", "50"}));
    std::vector<ChartPrimitive> names, marks;
    for (const ChartPrimitive& t : Texts(g.GridLayer()))
        if (t.align == ChartTextAlign::TopCenter)
            names.push_back(t);
        else if (t.align == ChartTextAlign::TopRight)
            marks.push_back(t);
    ASSERT_EQ(names.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(names[i].text, std::string(1, static_cast<char>('A' + i)));
        EXPECT_EQ(names[i].x0, p.left + (p.right - p.left) * (2 * i + 1) / 6);
        EXPECT_EQ(names[i].y0, p.bottom + 2);
        EXPECT_EQ(names[i].color, kGrid);
    }
    ASSERT_EQ(marks.size(), 6u);
    for (int l = 0; l < 6; ++l) {
        EXPECT_EQ(marks[l].x0, p.left - 2);
        // A mark is drawn down from its top, so raising it by 8 pixels sets it about level with
        // its line.
        EXPECT_EQ(marks[l].y0, p.bottom - l * (p.bottom - p.top) / 5 - 8);
    }
    // A grid line at each inner mark.
    std::vector<int> lines;
    // A dotted line begins at the plot's left edge, so taking only the pixels there finds each
    // line once. The lowest and highest marks have no dots, as the frame runs there.
    for (const ChartPrimitive& d : g.GridLayer().items)
        if (d.kind == ChartPrimitive::Pixel && d.x0 == p.left) lines.push_back(d.y0);
    EXPECT_EQ(lines, (std::vector<int>{p.top + (p.bottom - p.top) / 5, p.top + (p.bottom - p.top) * 2 / 5,
                                       p.top + (p.bottom - p.top) * 3 / 5, p.top + (p.bottom - p.top) * 4 / 5}));
}

TEST(GraphLayout, NonPositiveValuesUseTheDefaultScale) {
    for (std::vector<double> values : {std::vector<double>{0, 0}, std::vector<double>{-5, -1}}) {
        CGraphLayout g = MainChart();
        Draw(g, values, {"x", "y"});
        // With no value above zero there is nothing to scale to, and the axis falls back to six
        // steps of 20. Taking the largest value as it is would give an empty range or one that
        // runs downwards.
        EXPECT_DOUBLE_EQ(g.m_upper, 120);
        EXPECT_EQ(Marks(g), (std::vector<std::string>{"0", "20", "40", "60", "80", "100", "120"}));
        ChartRaster plot = ComposeChart(g);
        // A negative value may put a bar's top below its foot. Such a rectangle must count as
        // empty when painted, which the pixel row just above the foot confirms.
        for (const ChartRect& b : Bars(g)) EXPECT_GE(b.top, b.bottom);  // no height
        for (int x = 0; x < kW; ++x) ASSERT_NE(plot.At(x, g.m_rcPlot.bottom - 1), kBar);
    }
}

TEST(GraphLayout, OneBarIsCentredAndSpansSevenEighthsOfBothHalves) {
    CGraphLayout g = MainChart();
    Draw(g, {50}, {"BF"});
    EXPECT_DOUBLE_EQ(g.m_upper, 60);
    EXPECT_EQ(g.SideMargin(), 20);
    auto bars = Bars(g);
    ASSERT_EQ(bars.size(), 1u);
    int slot = (g.m_rcPlot.right - g.m_rcPlot.left) / 2;
    // The plot's 241 pixels give a slot of 120, so the bar is 210 wide, from 35 to 245.
    EXPECT_EQ(bars[0].right - bars[0].left, static_cast<int>(1.75 * slot));
    int centre = (g.m_rcPlot.left + g.m_rcPlot.right) / 2;
    // One pixel of play is allowed because the slot, the centre and the bar's edges are each cut
    // to whole pixels.
    EXPECT_LE(std::abs((bars[0].left + bars[0].right) / 2 - centre), 1);
}

TEST(GraphLayout, CountZeroChangesNothing) {
    CGraphLayout g = MainChart();
    Draw(g, {1, 2}, {"a", "b"});
    size_t gridItems = g.GridLayer().items.size(), plotItems = g.PlotLayer().items.size();
    int repaints = g.RepaintRequests();
    // Null pointers are fine with a count of 0, since nothing may be read. The negative count
    // below comes with real data and must be turned away just the same, without a repaint.
    g.DrawBars(nullptr, 0, nullptr, "");
    double v = 3;
    std::string n = "c";
    g.DrawBars(&v, -1, &n, "");
    EXPECT_EQ(g.GridLayer().items.size(), gridItems);
    EXPECT_EQ(g.PlotLayer().items.size(), plotItems);
    EXPECT_EQ(g.RepaintRequests(), repaints);
}

TEST(GraphLayout, LayersAreOredPixelByPixel) {
    CGraphLayout g = MainChart();
    Draw(g, {10, 40, 20}, {"A", "B", "C"});
    // ComposeChart joins the layers bit by bit: a grid dot (192, 192, 255) on a bar (0, 255, 255)
    // shows as (192, 255, 255). The grid so stays visible through the bars, and the background's
    // blue of 64 vanishes in the bar's 255.
    ChartRaster shown = ComposeChart(g);
    const ChartRect p = g.m_rcPlot;
    auto bars = Bars(g);
    // A grid dot inside the tall bar.
    int y = p.top + (p.bottom - p.top) * 4 / 5;
    int x = p.left;
    while (x < bars[1].left) x += 4;
    ASSERT_LT(x, bars[1].right);
    ASSERT_GE(y, bars[1].top);
    EXPECT_EQ(shown.At(x, y), ChartRgb(192, 255, 255));
    EXPECT_EQ(shown.At(x + 1, y), kBar | kBack);
    EXPECT_EQ(shown.At(x + 1, y - 1), kBar);
    // The frame under the bars' foot stays the grid colour.
    EXPECT_EQ(shown.At(x, p.bottom + 1), kGrid);
    EXPECT_EQ(shown.At(2, 2), kBack);
}

TEST(GraphLayout, BarsKeepTheirFirstColourAndSettersClearThem) {
    CGraphLayout g = MainChart();
    g.SetGridColor(ChartRgb(255, 0, 0));
    Draw(g, {5}, {"x"});
    ASSERT_EQ(Bars(g).size(), 1u);  // still red 0, green 255, blue 255

    g.SetTitle("t");  // no redraw: bars stay
    EXPECT_EQ(Bars(g).size(), 1u);
    g.SetGridShow(true, true);
    EXPECT_EQ(Bars(g).size(), 1u);
    // Unlike the title and the grid switches, setting the units draws the layers again at once,
    // and that leaves an empty plot. Callers should set units before they draw bars.
    g.SetXUnits("");
    EXPECT_TRUE(Bars(g).empty());

    Draw(g, {5}, {"x"});
    g.Reset();  // empties the plot rectangle, the grid stays
    ChartRaster shown = ComposeChart(g);
    for (int y = g.m_rcPlot.top; y < g.m_rcPlot.bottom; ++y)
        for (int x = g.m_rcPlot.left; x < g.m_rcPlot.right; ++x) ASSERT_NE(shown.At(x, y) & 0xffff, 0xffffu);
    EXPECT_EQ(Marks(g).size(), 4u);  // 0 to 6 in steps of 2
}

TEST(GraphLayout, ResetBeforeCreationOnlyAsksForARepaint) {
    CGraphLayout g;
    g.Reset();
    EXPECT_FALSE(g.PlotLayer().exists);
    EXPECT_EQ(g.RepaintRequests(), 1);
}

TEST(GraphLayout, LayersKeepTheSizeTheyWereMadeWith) {
    CGraphLayout g = MainChart();
    // OnSize updates only the plot rectangle, so its right edge is now 376 while the layers still
    // end at 281. Painting must cut off what lies outside the layer.
    g.OnSize(400, 300);
    g.InvalidateCtrl();
    EXPECT_EQ(g.GridLayer().width, kW);
    EXPECT_EQ(g.GridLayer().height, kH);
    EXPECT_EQ(g.m_rcPlot.right, 400 - 24);
    ChartRaster shown = ComposeChart(g);  // drawing outside the layer is clipped
    EXPECT_EQ(shown.Width(), kW);
}

TEST(GraphLayout, HostileValuesStayInsideTheLayers) {
    const double inf = std::numeric_limits<double>::infinity();
    // These are an infinite largest value, a NaN, the two ends of the double range, nothing but
    // minus infinity, and a value so small that scaling by it can overflow.
    std::vector<std::vector<double>> sets = {
        {inf, 1}, {std::nan(""), 5}, {1e300, -1e300}, {-inf}, {1e-300, 0},
    };
    for (const auto& values : sets) {
        CGraphLayout g = MainChart();
        std::vector<std::string> names(values.size(), "n");
        Draw(g, values, names);
        ChartRaster shown = ComposeChart(g);
        EXPECT_EQ(shown.Width(), kW);
        // An axis has 3 to 6 intervals and so 4 to 7 marks, counting the one at zero. That must
        // hold even when the largest value is useless.
        EXPECT_GE(Marks(g).size(), 4u);
        EXPECT_LE(Marks(g).size(), 7u);
    }
    // Many bars: slots of 0 pixels, nothing drawn out of place.
    CGraphLayout g = MainChart();
    std::vector<double> many(1000, 3);
    std::vector<std::string> names(1000, "");
    Draw(g, many, names);
    ComposeChart(g);
}

TEST(GraphLayout, SvgKeepsTheWholeNameOfAShortenedName) {
    CGraphLayout g;
    ConfigureMainChart(g, kSpeedChartClientWidth, kSpeedChartClientHeight, "(MB/s)");
    std::vector<double> v(11, 5.0);
    Draw(g, v, kWizardNames);
    const std::string svg = ChartToSvg(g);
    // The title element holds the full name, and the visible text after it is only its beginning.
    EXPECT_NE(svg.find("<title>GroupMatch</title>Group"), std::string::npos) << svg;
    EXPECT_EQ(svg.find(">GroupMatch</text>"), std::string::npos);
}

TEST(GraphLayout, SvgCarriesTheComposedPixelsAndTexts) {
    CGraphLayout g;
    ConfigureMainChart(g, kSpeedChartClientWidth, kSpeedChartClientHeight, "(MB/s)");
    Draw(g, {10, 40, 20}, {"BOM", "BF", "A&B"});
    std::string svg = ChartToSvg(g);
    EXPECT_NE(svg.find("width=\"281\" height=\"151\""), std::string::npos);
    EXPECT_NE(svg.find("fill=\"#000040\""), std::string::npos);  // background
    EXPECT_NE(svg.find("fill=\"#00ffff\""), std::string::npos);  // bars
    // c0ffff is 192, 255, 255: the SVG is made from the joined colours, not from either layer
    // alone.
    EXPECT_NE(svg.find("fill=\"#c0ffff\""), std::string::npos);  // grid through a bar
    EXPECT_NE(svg.find(">(MB/s)</text>"), std::string::npos);
    EXPECT_NE(svg.find("><title>BOM</title>BOM</text>"), std::string::npos);
    // An ampersand has to be escaped in both the title and the visible text, or the file would not
    // be valid XML.
    EXPECT_NE(svg.find("><title>A&amp;B</title>A&amp;B</text>"), std::string::npos);
    EXPECT_NE(svg.find(">50</text>"), std::string::npos);
    EXPECT_NE(svg.find("text-anchor=\"end\""), std::string::npos);
}

TEST(GraphLayout, NamesNeverOverlapAnyText) {
    std::vector<std::string> all = kWizardNames;
    all.insert(all.end(), kOtherNames.begin(), kOtherNames.end());
    int staggered = 0, shortened = 0;
    // Seven widths, three heights and 1 to 22 names make 462 charts, from ones with plenty of room
    // to ones where names must move to a second row, be shortened or be dropped.
    for (const int width : {120, 200, 277, 281, 400, 640, 1200})
        for (const int height : {90, 148, 300})
            for (size_t count = 1; count <= all.size(); ++count) {
                std::vector<std::string> names(all.begin(), all.begin() + static_cast<long>(count));
                std::vector<double> values;
                // Every third value is small and the others fall from 125, so the bars, the value
                // texts over them and the width of the marks differ from chart to chart.
                for (size_t i = 0; i < count; ++i) values.push_back(i % 3 == 0 ? 0.147 * (i + 1) : 250.0 / (i + 1));
                CGraphLayout g;
                ConfigureMainChart(g, width, height, "(MB/s)");
                Draw(g, values, names);
                // A name clashes with no other text (the value marks of a very
                // low chart may touch one another, as they always did).
                const auto texts = Texts(g.GridLayer());
                for (size_t a = 0; a < texts.size(); ++a)
                    for (size_t b = a + 1; b < texts.size(); ++b)
                        ASSERT_FALSE((height >= 148 || !texts[a].title.empty() || !texts[b].title.empty()) &&
                                     Overlap(texts[a].box, texts[b].box))
                            << width << "x" << height << " " << count << ": '" << texts[a].text << "' and '"
                            << texts[b].text << "'";
                const auto shown = Names(g);
                for (const ChartPrimitive& p : shown) {
                    EXPECT_GE(p.box.left, 0);
                    EXPECT_LE(p.box.right, width);
                    // The name or its beginning, whole in the title.
                    std::string stem = p.text;
                    // A shortened name ends in an ellipsis, which is one character but three bytes
                    // in UTF-8. Without it the rest must be a beginning of the title.
                    if (stem.size() >= 3 && stem.compare(stem.size() - 3, 3, "\xE2\x80\xA6") == 0) stem.resize(stem.size() - 3);
                    // With a start of 0, rfind looks at position 0 alone, which makes it a test
                    // for a prefix.
                    EXPECT_EQ(p.title.rfind(stem, 0), 0u) << p.title << " shown as " << p.text;
                    shortened += p.text != p.title;
                }
                // A second row of names takes its space from the plot, whose foot then lies higher
                // than the usual 15 pixels from the bottom.
                staggered += g.m_rcPlot.bottom < height - 15;
            }
    // If no chart in the sweep had staggered or shortened names, the checks above would prove
    // nothing about them.
    EXPECT_GT(staggered, 0);
    EXPECT_GT(shortened, 0);
}

TEST(GraphLayout, ElevenNamesOnTheWindowsChartsAreStaggeredAndKept) {
    const std::vector<double> speeds = {55.574, 333.446, 500.169, 55.574, 62.521, 38.475,
                                        41.681, 20.415,  33.345,  1000.0, 0.271};
    for (const auto& [w, h] : {std::pair{kSpeedChartClientWidth, kSpeedChartClientHeight},
                               std::pair{kMemChartClientWidth, kMemChartClientHeight}}) {
        CGraphLayout g;
        ConfigureMainChart(g, w, h, "(MB/s)");
        Draw(g, speeds, kWizardNames);
        const auto names = Names(g);
        ASSERT_EQ(names.size(), 11u);  // none dropped
        // Two rows, the plot a row shorter; every name but the longest whole.
        EXPECT_EQ(g.m_rcPlot.bottom, h - 15 - kChartNameRowStep - 1);
        for (size_t i = 0; i < names.size(); ++i) {
            // Names with an even index go on the upper row and odd ones on the lower, so
            // neighbours do not compete for width.
            EXPECT_EQ(names[i].y0, g.m_rcPlot.bottom + 2 + static_cast<int>(i % 2) * kChartNameRowStep);
            EXPECT_EQ(names[i].title, kWizardNames[i]);
            if (kWizardNames[i] != "GroupMatch" && kWizardNames[i] != "UrlMatch") {
                EXPECT_EQ(names[i].text, kWizardNames[i]);
            }
        }
        // Wide enough, they stand whole on one row under their bars.
        g.Resize(900, h);
        for (const ChartPrimitive& p : Names(g)) {
            EXPECT_EQ(p.text, p.title);
            EXPECT_EQ(p.y0, g.m_rcPlot.bottom + 2);
        }
        EXPECT_EQ(g.m_rcPlot.bottom, h - 15);
    }
}

TEST(GraphLayout, AValueAboveZeroAlwaysShows) {
    CGraphLayout g = MainChart();
    Draw(g, {250.425, 0.147, 0, 1e-9, 38.527}, {"BOM", "BF", "X", "Y", "AC"});
    const auto bars = Bars(g);
    ASSERT_EQ(bars.size(), 5u);
    EXPECT_EQ(bars[1].bottom - bars[1].top, kChartMinBarHeight);  // 0.147 of 300: under a pixel
    // Exactly zero gets no bar, while even 1e-9 gets the least height: the chart keeps "nothing"
    // apart from "very little".
    EXPECT_EQ(bars[2].bottom - bars[2].top, 0);
    EXPECT_EQ(bars[3].bottom - bars[3].top, kChartMinBarHeight);
    EXPECT_GT(bars[4].bottom - bars[4].top, kChartMinBarHeight);
    ChartRaster shown = ComposeChart(g);
    EXPECT_EQ(shown.At((bars[1].left + bars[1].right) / 2, g.m_rcPlot.bottom - 1), kBar);
}

// Axis marks in round steps (1, 2, 2.5 or 5 times a power of ten), 3 to 6 of
// them, the lowest top a twentieth above the largest bar; as many decimals
// as the step needs.
TEST(GraphLayout, MarksAreRoundSteps) {
    struct Case {
        double max;
        std::vector<std::string> marks;
    } cases[] = {
        {40, {"0", "10", "20", "30", "40", "50"}},
        {250.425, {"0", "100", "200", "300"}},
        {3556, {"0", "1000", "2000", "3000", "4000"}},
        {4267, {"0", "1000", "2000", "3000", "4000", "5000"}},
        {3, {"0", "1", "2", "3", "4"}},
        {1.5, {"0.0", "0.5", "1.0", "1.5", "2.0"}},
        {9, {"0.0", "2.5", "5.0", "7.5", "10.0"}},
        {0.147, {"0.00", "0.05", "0.10", "0.15", "0.20"}},
    };
    for (const Case& c : cases) {
        CGraphLayout g = MainChart("(MB)");
        // The largest value stands second, so an axis scaled to the first bar would fail. Where
        // two steps reach the same top, the larger one is expected: 9 needs at least 9.45, and 10
        // can be had in five steps of 2 or four of 2.5, of which the marks show the latter.
        Draw(g, {c.max / 2, c.max}, {"a", "b"});
        EXPECT_EQ(Marks(g), c.marks) << c.max;
    }
    // Over many scales: round, distinct, above the largest bar and not far.
    for (double max = 1e-6; max < 1e7; max *= 1.37) {
        // A factor of 1.37 never settles on round numbers, so the loop meets many different
        // leading digits in each power of ten.
        const ChartAxis a = ChartAxis::Linear(max);
        ASSERT_GE(a.intervals, 3) << max;
        ASSERT_LE(a.intervals, 6) << max;
        EXPECT_GE(a.top, 1.05 * max * (1 - 1e-9)) << max;
        EXPECT_LE(a.top, 2 * max) << max;
        // Dividing by its power of ten leaves the step's leading part. The added 1e-9 covers a
        // logarithm that comes out a hair under a whole number: a step of 0.001 seen as
        // -3.0000000001 would otherwise be taken for the decade below and give 10 instead of 1.
        const double mantissa = a.step / std::pow(10.0, std::floor(std::log10(a.step) + 1e-9));
        EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 || std::fabs(mantissa - 2.5) < 1e-6 ||
                    std::fabs(mantissa - 5) < 1e-6)
            << max << ": step " << a.step;
        const std::vector<std::string> marks = a.MarkTexts();
        for (size_t l = 0; l < marks.size(); ++l) {
            // Reading the text back shows whether it has enough decimals: a mark of 2.5 printed as
            // "2" would be off by a fifth of a step.
            EXPECT_NEAR(std::strtod(marks[l].c_str(), nullptr), a.step * static_cast<double>(l), a.step * 1e-6) << max;
            if (l > 0) {
                EXPECT_NE(marks[l], marks[l - 1]) << max;
            }
        }
    }
}

// On a log scale (when the largest bar is over 100 times the smallest), the
// axis runs in decades and the smallest bar stands as tall as its decade.
TEST(GraphLayout, LogScaleKeepsASlowAlgorithmVisible) {
    const std::vector<double> speeds = {3556, 0.077, 41.7};
    // 3556 is some 46000 times 0.077, far over the limit of 100. In the second set 3556 / 40 is
    // about 89, and the 0 must be left out, or the ratio would have no end.
    EXPECT_TRUE(ChartLogScaleUseful(speeds.data(), 3));
    const std::vector<double> close = {3556, 40, 0};  // 0 is no bar on either scale
    EXPECT_FALSE(ChartLogScaleUseful(close.data(), 3));

    CGraphLayout g = MainChart();
    Draw(g, speeds, {"AC", "BF", "WM"});
    const int linearBF = Bars(g)[1].bottom - Bars(g)[1].top;
    g.SetLogScale(true);
    EXPECT_TRUE(g.Axis().log);
    EXPECT_EQ(Marks(g), (std::vector<std::string>{"0.01", "0.1", "1", "10", "100", "1000", "10000"}));
    const auto bars = Bars(g);
    ASSERT_EQ(bars.size(), 3u);
    const int plot = g.m_rcPlot.bottom - g.m_rcPlot.top;
    // 0.077 stands 0.886 of a decade up, of six.
    EXPECT_NEAR(bars[1].bottom - bars[1].top, plot * std::log10(7.7) / 6, 1.5);
    EXPECT_GT(bars[1].bottom - bars[1].top, 5 * linearBF);
    EXPECT_LT(bars[0].top, bars[2].top);
    // A smallest value just above a power of ten still stands half a decade.
    Draw(g, {3556, 1.02, 41.7}, {"AC", "BF", "WM"});
    // Starting at 1 would leave 1.02 less than a hundredth of a decade tall. The axis starts a
    // decade lower, so the bar stands a little over one of five decades.
    EXPECT_EQ(Marks(g).front(), "0.1");
    EXPECT_GT(Bars(g)[1].bottom - Bars(g)[1].top, plot / 2 / 5);
    Draw(g, speeds, {"AC", "BF", "WM"});
    // Values it does not help stay linear, and off is linear again.
    Draw(g, close, {"AC", "WM", "BF"});
    // The log scale is still switched on here; the axis decides anew with each set of bars whether
    // to use it.
    EXPECT_FALSE(g.Axis().log);
    g.SetLogScale(false);
    Draw(g, speeds, {"AC", "BF", "WM"});
    EXPECT_FALSE(g.Axis().log);
    EXPECT_EQ(Bars(g)[1].bottom - Bars(g)[1].top, linearBF);
}

// Each bar carries its value where it fits: above the bar, else inside its
// top (dark on the bar), else not at all; values never touch.
TEST(GraphLayout, BarsCarryTheirValuesWhereTheyFit) {
    // From 0.001 up a value gets about three figures, so decimals go as it grows, but whole digits
    // are never dropped. Below that, three decimals would read 0.000, as if there were nothing, so
    // the text gives a bound instead.
    EXPECT_EQ(ChartBarValueText(3556.4), "3556");
    EXPECT_EQ(ChartBarValueText(41.68), "41.7");
    EXPECT_EQ(ChartBarValueText(2.571), "2.57");
    EXPECT_EQ(ChartBarValueText(0.077), "0.077");
    EXPECT_EQ(ChartBarValueText(0.00004), "<0.001");

    CGraphLayout g = MainChart();
    Draw(g, {1100, 40, 0}, {"AC", "WM", "BF"});
    std::vector<ChartPrimitive> above, inside;
    for (const ChartPrimitive& t : Texts(g.GridLayer()))
        if (t.align == ChartTextAlign::BottomCenter) above.push_back(t);
    // Values standing over their bars are on the grid layer, and those inside a bar are on the
    // plot layer.
    for (const ChartPrimitive& t : Texts(g.PlotLayer())) inside.push_back(t);
    const auto bars = Bars(g);
    // 1100 of an axis to 1200 leaves no room above: inside, dark on cyan.
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].text, "1100");
    EXPECT_EQ(inside[0].color, kBack);
    EXPECT_EQ(inside[0].background, kBar);
    EXPECT_GE(inside[0].box.top, bars[0].top);
    ASSERT_EQ(above.size(), 1u);  // 40 above its bar; 0 has none
    EXPECT_EQ(above[0].text, "40.0");
    EXPECT_EQ(above[0].box.bottom, bars[1].top - 1);
    EXPECT_GT(above[0].box.top, g.m_rcPlot.top);
    const std::string svg = ChartToSvg(g);
    EXPECT_NE(svg.find("fill=\"#000040\">1100</text>"), std::string::npos);

    // Too many bars for their values: none, rather than values over one another.
    std::vector<double> many(40, 123456);
    std::vector<std::string> names(40, "x");
    Draw(g, many, names);
    for (const ChartPrimitive& t : Texts(g.GridLayer())) EXPECT_NE(t.align, ChartTextAlign::BottomCenter);
    EXPECT_TRUE(Texts(g.PlotLayer()).empty());
}

TEST(GraphLayout, ValueMarksStayInsideTheChart) {
    // Three decimals do not fit the 28 pixels of (0 + 3 + 4) * 4.
    CGraphLayout g = MainChart("(MB)");
    // A twentieth above 0.119 is 0.12495, just under five steps of 0.025, and such a step needs
    // three decimals. The margin then has to grow beyond the usual rule so that the marks are not
    // cut off at the left.
    Draw(g, {0.119}, {"BOM"});
    EXPECT_EQ(g.m_decimals, 3);
    EXPECT_GT(g.SideMargin(), 28);
    for (const ChartPrimitive& p : Texts(g.GridLayer())) {
        EXPECT_GE(p.box.left, 0) << p.text;
        EXPECT_LE(p.box.right, kW) << p.text;
    }
    // Whole numbers keep the margin of the rule.
    Draw(g, {50}, {"BF"});
    EXPECT_EQ(g.SideMargin(), 20);
}

TEST(GraphLayout, ResizeMakesTheLayersAgainAndKeepsTheBars) {
    CGraphLayout g = MainChart();
    Draw(g, {10, 40, 20}, {"A", "B", "C"});
    // Resize draws the last bars again at the new size, so the caller need not pass the values a
    // second time.
    g.Resize(600, 300);
    EXPECT_EQ(g.GridLayer().width, 600);
    EXPECT_EQ(g.PlotLayer().height, 300);
    EXPECT_EQ(g.m_rcPlot.right, 600 - 20);
    EXPECT_EQ(Bars(g).size(), 3u);
    EXPECT_EQ(Names(g).size(), 3u);
    EXPECT_EQ(ComposeChart(g).Width(), 600);
    // After Reset (a new test) a resize brings no bars back.
    g.Reset();
    // Reset also forgets the remembered bars; if it only cleared the pixels, this resize would
    // bring them back.
    g.Resize(500, 200);
    EXPECT_TRUE(Bars(g).empty());
    EXPECT_EQ(g.GridLayer().width, 500);
}

TEST(DialogUnits, ChartClientAreas) {
    // Dialog units scale by a quarter of the font's base width and an eighth of its height: 12 * 7
    // / 4 = 21 and 12 * 15 / 8 = 22.5.
    EXPECT_EQ(DluToPixelsX(12), 21);
    EXPECT_EQ(DluToPixelsY(12), 23);  // 22.5 rounds up
    // These equal kW and kH, so the tests above run at the speed chart's real size.
    EXPECT_EQ(kSpeedChartClientWidth, 281);
    EXPECT_EQ(kSpeedChartClientHeight, 151);
    EXPECT_EQ(kMemChartClientWidth, 277);
    EXPECT_EQ(kMemChartClientHeight, 148);
}

}  // namespace
