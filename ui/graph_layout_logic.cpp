/*
 * Turns bar values, names and settings into two lists of drawing primitives, and can also
 * rasterise those lists or write them as SVG. OnSize sets the geometry and InvalidateCtrl rebuilds
 * both layers as an empty chart. DrawBars chooses an axis, plans the names, rebuilds through
 * ApplyRange and then adds bars, marks and names on top. Whatever goes through InvalidateCtrl
 * drops the bars; Resize and SetLogScale bring them back from the copies DrawBars keeps. OnSize
 * has to precede the first InvalidateCtrl, because a layer takes its size when it is made.
 * m_repaints tells the window that something changed.
 */
#include "ui/graph_layout_logic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

#include "util/xml_text.h"

namespace {

// Truncation toward zero that stays defined for NaN, infinities and values
// beyond int: bar heights come from user data divided by arbitrary ranges.
int SafeTrunc(double v) {
    // NaN is tested first because it compares false with both limits and would reach the cast.
    if (std::isnan(v)) return 0;
    // Well inside int's range, so a plot coordinate can still be added to or subtracted from the
    // result without overflow.
    constexpr double kLimit = 1e9;
    if (v > kLimit) return static_cast<int>(kLimit);
    if (v < -kLimit) return -static_cast<int>(kLimit);
    return static_cast<int>(v);
}

std::string FormatFixed(double value, int decimals) {
    // "%.*lf": a negative precision means the default, as in printf. The
    // precision is capped so that the largest double fits the buffer.
    char buf[1024];
    // The largest double has 309 digits before the point; with a sign, the point and 600 decimals
    // that makes 911 characters, which fit in buf.
    std::snprintf(buf, sizeof buf, "%.*f", std::min(decimals, 600), value);
    return buf;
}

bool Covers(const ChartRect& r, int width, int height) {
    return r.left <= 0 && r.top <= 0 && r.right >= width && r.bottom >= height;
}

// Right and bottom are exclusive, so boxes that merely touch do not intersect: 0 to 10 and 10 to
// 20 are apart.
bool Intersect(const ChartRect& a, const ChartRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool IsEmpty(const ChartRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Advance widths of Liberation Sans (metric-compatible with Arial) for
// characters 32 to 126, in 1/2048 em.
constexpr int kAdvance[95] = {
    569,  569,  727,  1139, 1139, 1821, 1366, 391,  682,  682,  797,  1196, 569,  682,  569,  569,
    1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 569,  569,  1196, 1196, 1196, 1139,
    2079, 1366, 1366, 1479, 1479, 1366, 1251, 1593, 1479, 569,  1024, 1366, 1139, 1706, 1479, 1593,
    1366, 1593, 1479, 1366, 1251, 1479, 1366, 1933, 1366, 1366, 1251, 569,  569,  569,  961,  1139,
    682,  1139, 1139, 1024, 1139, 1139, 569,  1139, 1139, 455,  455,  1024, 455,  1706, 1139, 1139,
    1139, 1139, 682,  1024, 569,  1139, 1024, 1479, 1024, 1024, 1024, 684,  532,  684,  1196,
};

// UTF-8 characters of text, each as its own string.
std::vector<std::string> Characters(const std::string& text) {
    // The lead byte alone gives the length, and continuation bytes are not checked. A stray
    // continuation byte counts as a character of its own.
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // A sequence cut off at the end of the text yields the bytes that are left. n stays at
        // least 1, so the loop moves on each time.
        n = std::min(n, text.size() - i);
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

const char* const kEllipsis = "\xE2\x80\xA6";  // U+2026

}  // namespace

namespace {

// Decimals that print step (m times 10^k, m one of 1, 2, 2.5, 5) exactly.
int StepDecimals(double m, int k) {
    // 2.5 needs one decimal more than its power of ten: 2.5 takes 1, 0.25 takes 2, and 25 takes
    // none. For the other factors 0.05, which is 5 times 10^-2, takes 2.
    if (m == 2.5) return k >= 1 ? 0 : 1 - k;
    return k >= 0 ? 0 : -k;
}

}  // namespace

// Tries round steps and keeps the one with the lowest top that lies at least 5% above max, using 3
// to `most` intervals. For max 87 and most 6 the top must reach 91.35: step 20 gives 5 intervals
// to 100, step 25 gives 4 intervals to 100, step 50 gives 3 to 150. The tie at 100 goes to the
// fewer marks, so the axis runs 0, 25, 50, 75, 100.
ChartAxis ChartAxis::Linear(double max, int most) {
    // Written as "not above" to catch NaN as well as zero and negative values. A chart of zeros
    // thus gets the axis of max 100, which is 0 to 120 in steps of 20 when six intervals are
    // allowed.
    if (!(max > 0)) max = 100;
    most = std::min(most, 6);
    ChartAxis a;
    const double want = max * 1.05;
    bool found = false;
    if (most >= 3 && std::isfinite(want) && want < 1e300 && want > 1e-280) {
        // want / 6 is the finest step that six intervals permit; the search covers the powers of
        // ten around it, upwards for axes with fewer intervals.
        const int k0 = static_cast<int>(std::floor(std::log10(want / 6)));
        for (int k = k0 - 1; k <= k0 + 2; ++k) {
            for (double m : {1.0, 2.0, 2.5, 5.0}) {
                const double step = m * std::pow(10.0, k);
                // The small subtraction keeps a quotient such as 4.0000000001, which is only
                // rounding error, from costing a fifth interval.
                int n = static_cast<int>(std::ceil(want / step - 1e-9));
                n = std::max(n, 3);
                const int decimals = StepDecimals(m, k);
                if (n > most || decimals > kChartMaxMarkDecimals) continue;
                const double top = n * step;
                // The lowest top; of equal tops, the fewer marks.
                if (!found || top < a.top * (1 - 1e-9) || (top <= a.top * (1 + 1e-9) && n < a.intervals)) {
                    a.top = top;
                    a.step = step;
                    a.intervals = n;
                    a.decimals = decimals;
                    found = true;
                }
            }
        }
    }
    if (!found) {
        // Beyond round steps (values near the ends of a double): the largest
        // and a fifth, in quarters.
        a.top = 1.2 * max;
        a.intervals = 4;
        a.step = a.top / 4;
        a.decimals = CGraphLayout::MarkDecimals(a.top);
    }
    return a;
}

// Covers whole decades from below the smallest positive value to at least the largest. Without a
// positive value, or with an infinite one, there is nothing to take logarithms of and the linear
// axis serves.
ChartAxis ChartAxis::Log(double minAboveZero, double max, int most) {
    if (!(minAboveZero > 0) || !(max >= minAboveZero) || !std::isfinite(max)) return Linear(max, most);
    most = std::clamp(most, 2, 8);
    // The foot at least half a decade below the smallest value: a value just
    // above a power of ten would otherwise be a bar of no height.
    const int e0 = static_cast<int>(std::floor(std::log10(minAboveZero) - 0.5));
    // The tiny subtraction keeps an exact power of ten from gaining a decade when its logarithm
    // comes out slightly high. The next line makes sure that there is at least one decade.
    int e1 = static_cast<int>(std::ceil(std::log10(max) - 1e-12));
    if (e1 <= e0) e1 = e0 + 1;
    // At most `most` steps: several decades a step beyond that.
    const int per = (e1 - e0 + most - 1) / most;
    const int n = (e1 - e0 + per - 1) / per;
    ChartAxis a;
    a.log = true;
    a.foot = std::pow(10.0, e0);
    a.top = std::pow(10.0, e0 + n * per);
    a.step = std::pow(10.0, per);
    a.intervals = n;
    a.decimals = std::max(0, -e0);
    return a;
}

// Returns intervals + 1 texts, foot first and top last; PlanNames and DrawBars index the result by
// mark number and rely on that count.
std::vector<std::string> ChartAxis::MarkTexts() const {
    std::vector<std::string> out;
    for (int i = 0; i <= intervals; ++i) {
        if (!log) {
            // Each mark is worked out from the two ends rather than by adding up steps, so
            // rounding errors do not accumulate.
            out.push_back(FormatFixed(foot + (top - foot) * i / std::max(intervals, 1), decimals));
            continue;
        }
        // Rounding recovers the whole exponent from the stored powers: foot 100 and step 10 give 2
        // + 3 = 5 for i = 3, printed as 100000.
        const int e = static_cast<int>(std::lround(std::log10(foot) + i * std::log10(step)));
        char b[32];
        if (e < -kChartMaxMarkDecimals || e > 15)
            std::snprintf(b, sizeof b, "1e%d", e);
        else
            std::snprintf(b, sizeof b, "%.*f", std::max(0, -e), std::pow(10.0, e));
        out.push_back(b);
    }
    return out;
}

// Share of the plot height that a value takes, from 0 at the foot to 1 at the top. On a log axis
// from 10^2 to 10^7 a value of about 31623 (10^4.5) gives 2.5 / 5 = 0.5. Values outside the axis
// are clamped, and a NaN result counts as 0.
double ChartAxis::Fraction(double value) const {
    double f = 0;
    if (log) {
        if (!(value > 0)) return 0;
        f = (std::log10(value) - std::log10(foot)) / (std::log10(top) - std::log10(foot));
    } else {
        f = (value - foot) / (top - foot);
    }
    return std::isnan(f) ? 0 : std::clamp(f, 0.0, 1.0);
}

// Compares the largest with the smallest of the positive finite values; zeros, negatives, NaN and
// infinities take no part. lo == 0 means that none has been found yet, which works because
// accepted values are above 0. An empty list gives false.
bool ChartLogScaleUseful(const double* values, int count) {
    double lo = 0, hi = 0;
    for (int i = 0; i < count; ++i) {
        const double v = values[i];
        if (!(v > 0) || !std::isfinite(v)) continue;
        if (lo == 0 || v < lo) lo = v;
        hi = std::max(hi, v);
    }
    return lo > 0 && hi > kChartLogScaleRatio * lo;
}

// Keeps about three significant digits: 123.4 reads 123, 12.34 reads 12.3, 1.234 reads 1.23 and
// 0.1234 reads 0.123. The branch is chosen before rounding, so 99.96 reads 100.0.
std::string ChartBarValueText(double v) {
    char b[32];
    const double a = std::fabs(v);
    if (a >= 100 || a == 0)
        std::snprintf(b, sizeof b, "%.0f", v);
    else if (a >= 10)
        std::snprintf(b, sizeof b, "%.1f", v);
    else if (a >= 1)
        std::snprintf(b, sizeof b, "%.2f", v);
    else if (a >= 0.001)
        std::snprintf(b, sizeof b, "%.3f", v);
    else
        return "<0.001";  // the list's three decimals read 0.000 there
    return b;
}

// Estimates a width without a font engine. Characters outside the table, the ellipsis included,
// count as a full em of 2048 units. The sum is rounded once at the end, not per character, so long
// texts do not drift.
int ChartTextWidth(const std::string& text) {
    long long units = 0;
    for (const std::string& ch : Characters(text)) {
        const unsigned char c = static_cast<unsigned char>(ch[0]);
        units += (ch.size() == 1 && c >= 32 && c < 127) ? kAdvance[c - 32] : 2048;
    }
    return static_cast<int>((units * kChartFontPixelSize + 1024) / 2048);
}

CGraphLayout::CGraphLayout() : m_measure(&ChartTextWidth) {}

// An empty function restores the built-in estimate, because m_measure is called without a check.
// Names already planned keep their old widths until the next DrawBars.
void CGraphLayout::SetTextMeasure(std::function<int(const std::string&)> measure) {
    m_measure = measure ? std::move(measure) : std::function<int(const std::string&)>(&ChartTextWidth);
}

// Finds the fewest decimals with which the five quarter marks differ from one another in sequence
// and lie within 1% of upper from their true values. For upper 1, no decimals print 0 twice, one
// decimal prints 0.25 with an error near 0.05, and two fit. For upper 100 none are needed.
int CGraphLayout::MarkDecimals(double upper) {
    if (!(upper > 0) || !std::isfinite(upper)) return 0;
    for (int d = 0; d <= kChartMaxMarkDecimals; ++d) {
        bool ok = true;
        std::string previous;
        for (int l = 0; l < 5 && ok; ++l) {
            const double value = upper * l * 0.25;
            const std::string text = FormatFixed(value, d);
            ok = text != previous && std::fabs(std::strtod(text.c_str(), nullptr) - value) <= upper * 0.01;
            previous = text;
        }
        if (ok) return d;
    }
    return kChartMaxMarkDecimals;
}

// Size of the decimal exponent, whatever its sign: 12345 gives 4, 0.002 gives 2 and 5 gives 0.
int CGraphLayout::Digits(double x) {
    if (x == 0 || std::isnan(x)) return 0;
    double l = std::log10(std::fabs(x));
    if (!std::isfinite(l)) return 308;  // largest decimal exponent of a double
    return std::abs(static_cast<int>(std::trunc(l)));
}

// Reckons four pixels a character: a range of 0 to 100 without decimals gives (2 + 0 + 4) * 4 =
// 24. m_markRoom takes over where the measured marks are wider. ApplyMargin uses the result on
// both sides.
int CGraphLayout::SideMargin() const {
    return std::max((std::max(Digits(m_lower), Digits(m_upper)) + m_decimals + 4) * 4, m_markRoom);
}

// Changes the numbers only: layers already made keep their size and contents, which is why Resize
// replaces them afterwards. A client of 400 by 200 gives a plot from (10, 15) to (390, 185) until
// InvalidateCtrl applies the real margins.
void CGraphLayout::OnSize(int clientWidth, int clientHeight) {
    m_sized = true;
    m_rcClient = ChartRect{0, 0, clientWidth, clientHeight};
    m_height = m_rcClient.bottom - m_rcClient.top;
    m_width = m_rcClient.right - m_rcClient.left;
    m_rcPlot = ChartRect{10, 15, m_rcClient.right - 10, m_rcClient.bottom - 15};
    m_plotHeight = m_rcClient.bottom - 30;
    m_plotWidth = m_rcClient.right - 20;
    m_factor = (m_rcClient.bottom - 30) / m_range;
}

void CGraphLayout::MakeLayer(ChartLayer& layer) {
    // An existing layer is left alone, its size included, so callers may ask freely; a new size
    // needs a fresh ChartLayer first.
    if (layer.exists) return;
    layer.exists = true;
    layer.width = std::max(m_width, 0);
    layer.height = std::max(m_height, 0);
    layer.items.clear();
}

// The clearing keeps the lists from growing for ever, since InvalidateCtrl starts both layers with
// a fill of the whole client. A fill of the plot area alone is appended and leaves the earlier
// items in the list.
void CGraphLayout::Fill(ChartLayer& layer, const ChartRect& rect, ChartColor color) {
    // A fill over the whole layer hides everything painted before it.
    if (Covers(rect, layer.width, layer.height)) layer.items.clear();
    ChartPrimitive p;
    p.kind = ChartPrimitive::Fill;
    p.rect = rect;
    p.color = color;
    layer.items.push_back(std::move(p));
}

void CGraphLayout::Pixel(ChartLayer& layer, int x, int y, ChartColor color) {
    ChartPrimitive p;
    p.kind = ChartPrimitive::Pixel;
    p.x0 = x;
    p.y0 = y;
    p.color = color;
    layer.items.push_back(std::move(p));
}

void CGraphLayout::Line(ChartLayer& layer, int x0, int y0, int x1, int y1, ChartColor color) {
    ChartPrimitive p;
    p.kind = ChartPrimitive::Line;
    p.x0 = x0;
    p.y0 = y0;
    p.x1 = x1;
    p.y1 = y1;
    p.color = color;
    layer.items.push_back(std::move(p));
}

// Area that a text covers, used to keep names apart, to find tool tips and to pick SVG colours.
// Its anchor rules must match those in CGraphCtrl::PaintLayer and ChartToSvg.
ChartRect CGraphLayout::TextBox(int x, int y, const std::string& text, ChartTextAlign align,
                                ChartFont font) const {
    // Zero size at the anchor; PlanNames recognises such boxes with IsEmpty and skips them.
    if (text.empty()) return ChartRect{x, y, x, y};
    const int w = m_measure(text);
    const int h = kChartFontAscent + kChartFontDescent;
    int left = x, top = y;
    switch (align) {
    case ChartTextAlign::TopLeft: break;
    case ChartTextAlign::TopCenter: left = x - w / 2; break;
    case ChartTextAlign::TopRight: left = x - w; break;
    case ChartTextAlign::BottomLeft: top = y - h; break;
    case ChartTextAlign::BaselineCenter: left = x - w / 2; top = y - kChartFontAscent; break;
    case ChartTextAlign::BottomCenter: left = x - w / 2; top = y - h; break;
    }
    if (font == ChartFont::Vert) {
        // Turned 90 degrees about the anchor, reading upwards.
        const int dx = left - x, dy = top - y;
        return ChartRect{x + dy, y - dx - w, x + dy + h, y - dx};
    }
    return ChartRect{left, top, left + w, top + h};
}

void CGraphLayout::Text(ChartLayer& layer, int x, int y, const std::string& text,
                        ChartTextAlign align, ChartFont font, ChartColor color, const std::string& title,
                        ChartColor background) {
    if (text.empty()) return;  // an empty text paints nothing, background included
    ChartPrimitive p;
    p.kind = ChartPrimitive::Text;
    p.x0 = x;
    p.y0 = y;
    p.text = text;
    p.align = align;
    p.font = font;
    p.color = color;
    // 0xFFFFFFFF stands for "the chart's own background"; it cannot clash with a 24-bit colour.
    p.background = background == 0xFFFFFFFFu ? m_crBackground : background;
    p.box = TextBox(x, y, text, align, font);
    p.title = title;
    layer.items.push_back(std::move(p));
}

void CGraphLayout::ApplyMargin() {
    int margin = SideMargin();
    m_rcPlot.left = m_rcClient.left + margin;
    m_rcPlot.right = m_rcClient.right - margin;
    m_plotWidth = m_rcPlot.right - m_rcPlot.left;
}

// Rebuilds both layers as a chart without bars, names or marks, from the current size, range, axis
// and colours. DrawBars relies on it through ApplyRange to get the final plot rectangle before it
// places anything.
void CGraphLayout::InvalidateCtrl() {
    MakeLayer(m_grid);
    Fill(m_grid, m_rcClient, m_crBackground);
    ApplyMargin();
    // A second row of bar names takes its room from the foot of the plot.
    const int bottom = m_rcClient.bottom - 15 - m_nameBand;
    // Works in both directions: the plot also gets its height back when the second row goes.
    // m_factor depends on the height and has to follow it.
    if (m_sized && m_rcPlot.bottom != bottom) {
        m_rcPlot.bottom = bottom;
        m_plotHeight = m_rcClient.bottom - 30 - m_nameBand;
        m_factor = m_plotHeight / m_range;
    }
    // The plot layer is about to be emptied. DrawBars sets the flag again at its end, and Resize
    // reads it before coming here.
    m_hasBars = false;

    const ChartRect& r = m_rcPlot;
    if (m_bFrame) {
        // The frame runs just outside the plot on the right and at the foot. Lines leave out their
        // end point, so each side starts on the corner its predecessor left open and the outline
        // closes.
        Line(m_grid, r.left, r.top, r.right + 1, r.top, m_crGrid);
        Line(m_grid, r.right + 1, r.top, r.right + 1, r.bottom + 1, m_crGrid);
        Line(m_grid, r.right + 1, r.bottom + 1, r.left, r.bottom + 1, m_crGrid);
        Line(m_grid, r.left, r.bottom + 1, r.left, r.top, m_crGrid);
    }
    if (m_bVertGrid) {
        for (int i = 1; i < 5; ++i) {
            // Four dotted lines at the fifths of the width, with a dot on every fourth pixel.
            int x = r.left + (r.right - r.left) * i / 5;
            for (int y = r.top; y < r.bottom; y += 4) Pixel(m_grid, x, y, m_crGrid);
        }
    }
    if (m_bHorzGrid) {
        // One line at each mark between the foot and the top (quarters
        // until bars set an axis of their own).
        const int n = std::max(m_axis.intervals, 1);
        for (int i = 1; i < n; ++i) {
            int y = r.top + (r.bottom - r.top) * i / n;
            for (int x = r.left; x < r.right; x += 4) Pixel(m_grid, x, y, m_crGrid);
        }
    }
    Text(m_grid, (r.left + r.right) / 2, r.bottom + 4, m_xUnits, ChartTextAlign::TopCenter,
         ChartFont::Horz, m_crGridText);
    Text(m_grid, r.left, r.top, m_title, ChartTextAlign::BottomLeft, ChartFont::Horz,
         m_crGridText);
    Text(m_grid, (m_rcPlot.left + m_rcClient.left) / 2, (r.bottom + r.top) / 2, m_yUnits,
         ChartTextAlign::BaselineCenter, ChartFont::Vert, m_crGridText);

    MakeLayer(m_plot);
    // Both layers carry the same background, and a colour OR-ed with itself is unchanged, so empty
    // areas keep the right colour when the layers are combined.
    Fill(m_plot, m_rcClient, m_crBackground);
    ++m_repaints;
}

// Stored only; like the title, it appears when InvalidateCtrl next builds the grid.
void CGraphLayout::SetGridShow(bool vertical, bool horizontal) {
    m_bVertGrid = vertical;
    m_bHorzGrid = horizontal;
}

void CGraphLayout::SetTitle(const std::string& text) { m_title = text; }

int CGraphLayout::MarkRoom(const ChartAxis& axis) const {
    int widest = 0;
    for (const std::string& mark : axis.MarkTexts()) widest = std::max(widest, m_measure(mark));
    // The marks end 2 pixels left of the plot and must not leave the chart.
    return widest + 3;
}

// The entry for a range set from outside: it gives up the bars' axis, name row and mark room.
// intervals = 0 is the signal to ApplyRange to make an axis of four steps, whereas DrawBars
// arrives there with its axis already set.
void CGraphLayout::SetRange(double lower, double upper, int decimals) {
    m_nameBand = 0;
    m_markRoom = 0;
    m_axis = ChartAxis();
    m_axis.intervals = 0;  // quarters of the range, set below
    ApplyRange(lower, upper, decimals);
}

void CGraphLayout::ApplyRange(double lower, double upper, int decimals) {
    // Written as "not above" so that a NaN bound falls back too.
    if (!(upper > lower)) {
        lower = 0;
        upper = 100;
    }
    if (m_axis.intervals == 0) {
        // A range set from outside: four equal steps, as the marks always were.
        m_axis.log = false;
        m_axis.foot = lower;
        m_axis.top = upper;
        m_axis.intervals = 4;
        m_axis.step = (upper - lower) / 4;
        m_axis.decimals = decimals;
    }
    m_lower = lower;
    m_upper = upper;
    m_decimals = decimals;
    m_range = m_upper - m_lower;
    // Pixels per unit of value. The fallback above guarantees a range above 0, so this does not
    // divide by zero.
    m_factor = m_plotHeight / m_range;
    InvalidateCtrl();
}

// Rebuilding drops the bars, here as in the other unit and colour setters, so the caller draws
// them after these calls.
void CGraphLayout::SetXUnits(const std::string& text) {
    m_xUnits = text;
    InvalidateCtrl();
}

void CGraphLayout::SetYUnits(const std::string& text) {
    m_yUnits = text;
    InvalidateCtrl();
}

void CGraphLayout::SetGridColor(ChartColor color) {
    m_crGrid = color;
    // Marks, names and titles follow the grid's colour.
    m_crGridText = color;
    InvalidateCtrl();
}

void CGraphLayout::SetPlotColor(ChartColor color) {
    m_crPlot = color;
    InvalidateCtrl();
}

void CGraphLayout::SetBackgroundColor(ChartColor color) {
    m_crBackground = color;
    InvalidateCtrl();
}

// Decides which form of each bar name to show, where, and on one row or two, without changing the
// layout. Names are first tried whole on one row; if any clashes, they go on two rows and are
// shortened step by step until nothing clashes or nothing shorter is left. DrawBars then sets the
// foot of the plot from the row count.
CGraphLayout::NamePlan CGraphLayout::PlanNames(const std::string* labels, int count, const ChartAxis& axis,
                                               const std::string& unitText) const {
    // The same sum as SideMargin, but for an axis that is not applied yet. The two must agree, or
    // the names would be planned for a plot of another width.
    const int margin =
        std::max((std::max(Digits(0), Digits(axis.top)) + axis.decimals + 4) * 4, MarkRoom(axis));
    const int left = m_rcClient.left + margin, right = m_rcClient.right - margin;
    const int top = m_rcClient.top + 15;
    const long long n2 = 2LL * count;

    struct Name {
        std::vector<std::string> choices;  // widest first, "" last
        size_t k = 0;
        int centre = 0;
        int x = 0;  // the anchor, moved inwards to keep the name inside the chart
        int row = 0;
        ChartRect box;
    };
    // A name near an edge slides inwards: a box starting 5 pixels left of the chart moves its
    // anchor 5 to the right. The box is then taken anew at the final anchor.
    auto place = [&](Name& nm, int bottom) {
        const std::string& t = nm.choices[nm.k];
        nm.x = nm.centre;
        const int y = bottom + 2 + nm.row * kChartNameRowStep;
        ChartRect box = TextBox(nm.x, y, t, ChartTextAlign::TopCenter, ChartFont::Horz);
        if (box.left < m_rcClient.left) nm.x += m_rcClient.left - box.left;
        else if (box.right > m_rcClient.right) nm.x -= box.right - m_rcClient.right;
        nm.box = TextBox(nm.x, y, t, ChartTextAlign::TopCenter, ChartFont::Horz);
    };
    auto shorten = [](Name& nm) {
        if (nm.k + 1 >= nm.choices.size()) return false;
        ++nm.k;
        return true;
    };

    // The other texts below and beside the plot: the value marks, the unit
    // texts and the title.
    auto obstacles = [&](int bottom) {
        // These positions repeat the ones InvalidateCtrl and DrawBars use for the real texts;
        // moving a text there means moving it here.
        std::vector<ChartRect> out;
        const std::vector<std::string> marks = axis.MarkTexts();
        const int n = axis.intervals;
        for (int l = 0; l <= n; ++l)
            out.push_back(TextBox(left - 2, bottom - l * (bottom - top) / n - 8, marks[static_cast<size_t>(l)],
                                  ChartTextAlign::TopRight, ChartFont::Horz));
        out.push_back(TextBox(right + 4, bottom + 4, unitText, ChartTextAlign::TopCenter, ChartFont::Horz));
        out.push_back(TextBox((left + right) / 2, bottom + 4, m_xUnits, ChartTextAlign::TopCenter, ChartFont::Horz));
        out.push_back(TextBox(left, top, m_title, ChartTextAlign::BottomLeft, ChartFont::Horz));
        return out;
    };

    // Settles the names on rows rows; false when a name had to be shortened.
    auto settle = [&](std::vector<Name>& names, int rows, bool mayShorten) {
        // Has to equal the foot InvalidateCtrl will set, including the band that DrawBars reserves
        // for a second row.
        const int bottom = m_rcClient.bottom - 15 - (rows == 2 ? kChartNameRowStep + 1 : 0);
        const std::vector<ChartRect> fixed = obstacles(bottom);
        for (size_t i = 0; i < names.size(); ++i) {
            // Rows alternate: names 0, 2, 4 stand on the upper one and 1, 3, 5 below, which leaves
            // about twice the room beside each.
            names[i].row = rows == 2 ? static_cast<int>(i % 2) : 0;
            names[i].k = 0;
            place(names[i], bottom);
        }
        bool whole = true;
        // Passes repeat because a shortened name can change what its neighbours need. The loop
        // ends, since every change moves a name one step along its finite list of forms.
        for (bool changed = true; changed;) {
            changed = false;
            for (size_t i = 0; i < names.size(); ++i) {
                Name& a = names[i];
                if (IsEmpty(a.box)) continue;
                // place can shift a name but not narrow it, so one wider than the chart counts as
                // a clash too.
                bool clash = a.box.right - a.box.left > m_rcClient.right - m_rcClient.left;
                for (const ChartRect& r : fixed) clash = clash || (!IsEmpty(r) && Intersect(a.box, r));
                Name* victim = clash ? &a : nullptr;
                Name* other = nullptr;
                // The next name on the same row: the wider of the two gives way.
                for (size_t j = i + 1; !victim && j < names.size(); ++j) {
                    Name& b = names[j];
                    if (b.row != a.row || IsEmpty(b.box)) continue;
                    if (a.box.right + kChartNameGap > b.box.left) {
                        const bool aWider = a.box.right - a.box.left >= b.box.right - b.box.left;
                        victim = aWider ? &a : &b;
                        other = aWider ? &b : &a;
                    }
                    // The nearest visible name to the right on this row is enough; pairs further
                    // on are compared when their own turn comes.
                    break;
                }
                if (!victim) continue;
                whole = false;
                // The one-row attempt gives up at the first clash, so one row is chosen only when
                // all the names fit whole.
                if (!mayShorten) return false;
                // When the wider name has no form left, its neighbour gives way instead. A clash
                // with a fixed text has no such neighbour, and the name stays as it is.
                if (!shorten(*victim)) {
                    if (other == nullptr || !shorten(*other)) continue;
                    victim = other;
                }
                place(*victim, bottom);
                changed = true;
            }
        }
        return whole;
    };

    std::vector<Name> names(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        Name& nm = names[i];
        // Middle of the bar's share: a plot from 30 to 330 with 3 bars gives centres at 80, 180
        // and 280. The 2LL keeps the product in 64 bits.
        nm.centre = static_cast<int>(left + (right - left) * (2LL * i + 1) / n2);
        // The whole name, then shorter forms, each narrower than the one before.
        const std::string& full = labels[i];
        nm.choices.push_back(full);
        const std::vector<std::string> chars = Characters(full);
        std::vector<std::string> shorter;
        std::string prefix;
        std::vector<std::string> prefixes;
        for (const std::string& ch : chars) prefixes.push_back(prefix += ch);
        // "ABCD" yields ABC, AB and A with an ellipsis, and the next loop adds the bare ABC, AB
        // and A, at most three characters long. Cutting by characters keeps multi-byte ones
        // intact.
        for (size_t k = chars.size(); k-- > 1;) shorter.push_back(prefixes[k - 1] + kEllipsis);
        for (size_t k = std::min<size_t>(3, chars.size() - (chars.empty() ? 0 : 1)); k >= 1; --k)
            shorter.push_back(prefixes[k - 1]);
        const int fullWidth = m_measure(full);
        // Ordered by measured width, since an ellipsis can make a shorter prefix wider than a
        // longer bare one. Of equal widths the ellipsis form comes first and the filter below
        // drops the other, so each step really gains room.
        std::stable_sort(shorter.begin(), shorter.end(),
                         [&](const std::string& x, const std::string& y) { return m_measure(x) > m_measure(y); });
        int last = fullWidth;
        for (const std::string& c : shorter) {
            const int w = m_measure(c);
            if (w < last) {
                nm.choices.push_back(c);
                last = w;
            }
        }
        // The last resort is to hide the name. An empty name already has "" as its one form.
        if (!full.empty()) nm.choices.push_back("");
    }

    NamePlan plan;
    if (settle(names, 1, false)) {
        plan.rows = 1;
    } else {
        plan.rows = 2;
        // The result does not matter here: two rows are the last arrangement, shortened or not.
        settle(names, 2, true);
    }
    for (const Name& nm : names) {
        plan.shown.push_back(nm.choices.empty() ? std::string() : nm.choices[nm.k]);
        plan.x.push_back(nm.x);
    }
    return plan;
}

// Replaces the chart's contents with count bars. Each step feeds the next: the axis depends on the
// largest value, the names on the axis's margin, the plot rectangle on both, and the bars on that
// rectangle. Empty or null input returns before anything changes.
void CGraphLayout::DrawBars(const double* values, int count, const std::string* labels,
                            std::string unitText) {
    if (count <= 0 || values == nullptr || labels == nullptr) return;
    double max = values[0];
    for (int i = 1; i < count; ++i) {
        if (values[i] > max) max = values[i];
    }
    // The axis runs in round steps to a little above the largest value, or
    // in decades where a log scale is asked for and helps; its marks carry
    // the decimals the steps need (the margin makes room for them).
    double minAboveZero = 0;
    for (int i = 0; i < count; ++i)
        if (values[i] > 0 && (minAboveZero == 0 || values[i] < minAboveZero)) minAboveZero = values[i];
    // The user's wish alone is not enough: bars of similar size stay linear, and the wish is kept
    // for later data.
    const bool log = m_logScale && ChartLogScaleUseful(values, count);
    // As many steps as the plot's height holds apart (reckoned with a second
    // row of names, which the names are planned after the axis).
    const int most = (m_rcClient.bottom - 30 - kChartNameRowStep - 1) / kChartMarkStep;
    const ChartAxis axis = log ? ChartAxis::Log(minAboveZero, max, most) : ChartAxis::Linear(max, most);
    const NamePlan plan = PlanNames(labels, count, axis, unitText);
    // The band, mark room and axis have to be in place before ApplyRange, whose InvalidateCtrl
    // takes the plot's foot, margins and grid lines from them. The axis's non-zero interval count
    // also keeps ApplyRange from replacing it.
    m_nameBand = plan.rows == 2 ? kChartNameRowStep + 1 : 0;
    m_markRoom = MarkRoom(axis);
    m_axis = axis;
    ApplyRange(0, axis.top, axis.decimals);

    const long long n2 = 2LL * count;
    std::vector<ChartRect> bars;
    if (m_plot.exists) {
        Fill(m_plot, m_rcPlot, m_crBackground);
        // Half of a bar's share, as n2 is twice the count. For a plot 300 wide from x = 30 with 3
        // bars, slot is 50 and half is 43.75: the first bar centres on 80 and runs from 36 to 123,
        // the second starts at 136.
        long long slot = (m_rcPlot.right - m_rcPlot.left) / n2;
        double half = static_cast<double>(slot) * 0.875;
        for (int i = 0; i < count; ++i) {
            double c = static_cast<double>(m_rcPlot.left + slot * (2LL * i + 1));
            ChartRect bar;
            bar.left = SafeTrunc(c - half);
            bar.right = SafeTrunc(c + half);
            // A log axis goes through Fraction, because the range of 0 to top set above serves the
            // margins there and not the heights.
            int height = axis.log ? SafeTrunc(axis.Fraction(values[i]) * m_plotHeight)
                                  : SafeTrunc((values[i] - m_lower) * m_factor);
            // A value above 0 always shows, however small beside the largest.
            if (values[i] > 0 && height < kChartMinBarHeight) height = kChartMinBarHeight;
            // A negative height puts the top below the foot; such a rectangle has no area and is
            // not painted.
            bar.top = m_rcPlot.bottom - height;
            bar.bottom = m_rcPlot.bottom;
            Fill(m_plot, bar, m_crBar);
            bars.push_back(bar);
        }
    }

    MakeLayer(m_grid);
    ApplyMargin();
    m_crGridText = m_crGrid;
    if (!bars.empty()) LabelBars(values, count, bars);
    const ChartRect& r = m_rcPlot;
    for (int i = 0; i < count; ++i) {
        const int row = plan.rows == 2 ? i % 2 : 0;
        // The full name goes along as the title even when it is shown whole; the tool tip and the
        // SVG title come from it.
        Text(m_grid, plan.x[i], r.bottom + 2 + row * kChartNameRowStep, plan.shown[i], ChartTextAlign::TopCenter,
             ChartFont::Horz, m_crGridText, labels[i]);
    }
    Text(m_grid, r.right + 4, r.bottom + 4, unitText, ChartTextAlign::TopCenter, ChartFont::Horz,
         m_crGridText);
    const std::vector<std::string> marks = axis.MarkTexts();
    for (int l = 0; l <= axis.intervals; ++l)
        Text(m_grid, r.left - 2, r.bottom - l * (r.bottom - r.top) / axis.intervals - 8, marks[static_cast<size_t>(l)],
             ChartTextAlign::TopRight, ChartFont::Horz, m_crGridText);
    ++m_repaints;
    // Kept for Resize (values and labels may point into these very vectors).
    std::vector<double> keptValues(values, values + count);
    std::vector<std::string> keptLabels(labels, labels + count);
    m_barValues.swap(keptValues);
    m_barLabels.swap(keptLabels);
    m_barUnit = std::move(unitText);
    m_hasBars = true;
}

// Writes each value above its bar, or inside the bar's top when the space above is too low, or not
// at all when neither place holds it.
void CGraphLayout::LabelBars(const double* values, int count, const std::vector<ChartRect>& bars) {
    const int h = kChartFontAscent + kChartFontDescent;
    const int slot = (m_rcPlot.right - m_rcPlot.left) / std::max(count, 1);  // a bar's share of the plot
    for (int i = 0; i < count && static_cast<size_t>(i) < bars.size(); ++i) {
        if (!(values[i] > 0) || !std::isfinite(values[i])) continue;  // no bar to label
        const ChartRect& bar = bars[static_cast<size_t>(i)];
        const std::string text = ChartBarValueText(values[i]);
        const int w = m_measure(text);
        // Within the bar's share, so that neighbours' values never touch.
        if (w > slot - kChartNameGap) continue;
        const int x = bar.left + (bar.right - bar.left) / 2;
        // Room is needed for the text's height plus a pixel on either side, below the upper edge
        // of the plot.
        if (bar.top - 1 - h >= m_rcPlot.top + 1) {
            Text(m_grid, x, bar.top - 1, text, ChartTextAlign::BottomCenter, ChartFont::Horz, m_crGridText);
        } else if (bar.bottom - bar.top >= h + 2 && w <= bar.right - bar.left - 2) {
            // Inside its top, dark on the bar: the plot layer's text shows
            // through the grid layer's background unchanged.
            Text(m_plot, x, bar.top + 1, text, ChartTextAlign::TopCenter, ChartFont::Horz, m_crBackground,
                 std::string(), m_crBar);
        }
    }
}

void CGraphLayout::SetLogScale(bool on) {
    if (m_logScale == on) return;
    m_logScale = on;
    if (m_hasBars) {
        // Copies, so that the arguments stay intact while DrawBars replaces the members. Without
        // bars the setting just waits for the next DrawBars.
        const std::vector<double> values = m_barValues;
        const std::vector<std::string> labels = m_barLabels;
        DrawBars(values.data(), static_cast<int>(values.size()), labels.data(), m_barUnit);
    }
}

// Lays the whole chart out again at a new size. The bars' state is saved first, because
// InvalidateCtrl clears m_hasBars. Names are planned afresh from the full labels, so one shortened
// in a narrow window can return whole in a wide one.
void CGraphLayout::Resize(int clientWidth, int clientHeight) {
    const bool bars = m_hasBars;
    const std::vector<double> values = m_barValues;
    const std::vector<std::string> labels = m_barLabels;
    const std::string unit = m_barUnit;
    OnSize(clientWidth, clientHeight);
    // Fresh layers, since MakeLayer would keep the old ones at their old size.
    m_grid = ChartLayer();
    m_plot = ChartLayer();
    if (!bars) m_nameBand = m_markRoom = 0;
    InvalidateCtrl();
    if (bars) DrawBars(values.data(), static_cast<int>(values.size()), labels.data(), unit);
}

// Paints over the plot area and leaves the grid layer untouched. With m_hasBars off, a later
// Resize or change of scale does not bring the bars back.
void CGraphLayout::Reset() {
    m_hasBars = false;
    if (m_plot.exists) Fill(m_plot, m_rcPlot, m_crBackground);
    ++m_repaints;
}

// Size comes before the first InvalidateCtrl, which makes the layers at that size, and the grid
// choice before it so that the first grid already follows it.
void ConfigureMainChart(CGraphLayout& layout, int clientWidth, int clientHeight,
                        const std::string& title) {
    layout.SetGridShow(false, true);
    layout.OnSize(clientWidth, clientHeight);
    layout.InvalidateCtrl();
    ApplyMainChartSettings(layout, title);
}

// ---------------------------------------------------------------------------

ChartRaster::ChartRaster(int width, int height, ChartColor fill)
    : m_width(std::max(width, 0)),
      m_height(std::max(height, 0)),
      m_pixels(static_cast<size_t>(m_width) * m_height, fill) {}

// Points outside the raster are dropped, so lines and pixels need no clipping by the caller.
void ChartRaster::Set(int x, int y, ChartColor c) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    m_pixels[static_cast<size_t>(y) * m_width + x] = c;
}

// Replays a layer in order at one raster pixel per layout pixel, later items covering earlier
// ones. Texts are passed over along with their background, because ChartToSvg writes them as real
// text.
void ChartRaster::Paint(const ChartLayer& layer) {
    for (const ChartPrimitive& p : layer.items) {
        switch (p.kind) {
        case ChartPrimitive::Fill: {
            // Clipped to the raster first. For a rectangle that is reversed or wholly outside,
            // max(l, r) below turns the span into an empty one instead of a backward one.
            int l = std::max(p.rect.left, 0), t = std::max(p.rect.top, 0);
            int r = std::min(p.rect.right, m_width), b = std::min(p.rect.bottom, m_height);
            for (int y = t; y < b; ++y)
                std::fill(m_pixels.begin() + static_cast<long>(y) * m_width + l,
                          m_pixels.begin() + static_cast<long>(y) * m_width + std::max(l, r),
                          p.color);
            break;
        }
        case ChartPrimitive::Pixel:
            Set(p.x0, p.y0, p.color);
            break;
        case ChartPrimitive::Line:
            ChartLinePixels(p.x0, p.y0, p.x1, p.y1, [&](int x, int y) { Set(x, y, p.color); });
            break;
        case ChartPrimitive::Text:
            break;
        }
    }
}

// Combines only the area both rasters share; the rest of this one stays as it was.
void ChartRaster::OrWith(const ChartRaster& other) {
    int w = std::min(m_width, other.m_width), h = std::min(m_height, other.m_height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m_pixels[static_cast<size_t>(y) * m_width + x] |= other.At(x, y);
}

ChartRaster ComposeChart(const CGraphLayout& layout) {
    const ChartLayer& g = layout.GridLayer();
    const ChartLayer& p = layout.PlotLayer();
    ChartRaster grid(g.width, g.height);
    grid.Paint(g);
    ChartRaster plot(p.width, p.height);
    plot.Paint(p);
    grid.OrWith(plot);
    return grid;
}

// ---------------------------------------------------------------------------

namespace {

// The mask limits the number to six digits, so "#", digits and terminator fill the eight bytes
// exactly: 0x4080 becomes #004080.
std::string Hex(ChartColor c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(c & 0xffffff));
    return buf;
}

}  // namespace

// Writes the combined layers as coloured rectangles and then the texts as text elements on top, so
// the drawing shows the same OR-ed colours as the screen while its texts stay text.
std::string ChartToSvg(const CGraphLayout& layout) {
    ChartRaster image = ComposeChart(layout);
    ChartRaster plot(layout.PlotLayer().width, layout.PlotLayer().height);
    plot.Paint(layout.PlotLayer());
    const int w = image.Width(), h = image.Height();

    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) +
           "\" height=\"" + std::to_string(h) + "\" viewBox=\"0 0 " + std::to_string(w) + " " +
           std::to_string(h) + "\" shape-rendering=\"crispEdges\">\n";

    // The most frequent colour becomes one background rectangle; the other
    // pixels go out as runs, merged downwards while a run repeats exactly.
    std::map<ChartColor, long> freq;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ++freq[image.At(x, y)];
    ChartColor common = 0;
    long best = -1;
    // On a tie the lower colour value wins, as the map is ordered and the comparison strict; the
    // same chart therefore gives the same output.
    for (const auto& [c, n] : freq)
        if (n > best) { best = n; common = c; }
    if (w > 0 && h > 0)
        svg += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(w) + "\" height=\"" +
               std::to_string(h) + "\" fill=\"" + Hex(common) + "\"/>\n";

    struct Open { int y0; int rows; };
    std::map<std::tuple<int, int, ChartColor>, Open> open;  // (x0, x1, colour)
    auto emit = [&](const std::tuple<int, int, ChartColor>& key, const Open& o) {
        svg += "<rect x=\"" + std::to_string(std::get<0>(key)) + "\" y=\"" +
               std::to_string(o.y0) + "\" width=\"" +
               std::to_string(std::get<1>(key) - std::get<0>(key)) + "\" height=\"" +
               std::to_string(o.rows) + "\" fill=\"" + Hex(std::get<2>(key)) + "\"/>\n";
    };
    // One turn more than there are rows: the last finds no runs, so the rectangles still open are
    // written out.
    for (int y = 0; y <= h; ++y) {
        std::map<std::tuple<int, int, ChartColor>, Open> next;
        if (y < h) {
            int x = 0;
            while (x < w) {
                ChartColor c = image.At(x, y);
                int x1 = x + 1;
                while (x1 < w && image.At(x1, y) == c) ++x1;
                if (c != common) {
                    auto key = std::make_tuple(x, x1, c);
                    auto it = open.find(key);
                    if (it != open.end()) {
                        // The same span and colour as in the row above: the rectangle keeps its
                        // first row and grows by one, so a solid block 50 rows high becomes one
                        // element. What remains in `open` did not continue and is written after
                        // the row.
                        next[key] = Open{it->second.y0, it->second.rows + 1};
                        open.erase(it);
                    } else {
                        next[key] = Open{y, 1};
                    }
                }
                x = x1;
            }
        }
        for (const auto& [key, o] : open) emit(key, o);
        open.swap(next);
    }

    ChartRaster grid(layout.GridLayer().width, layout.GridLayer().height);
    grid.Paint(layout.GridLayer());
    // Grid texts are paired with the plot raster and plot texts with the grid raster, because a
    // glyph's own layer holds its colour already and the other one is what gets OR-ed in.
    std::vector<std::pair<const ChartPrimitive*, const ChartRaster*>> texts;  // each with the other layer
    for (const ChartPrimitive& p : layout.GridLayer().items)
        if (p.kind == ChartPrimitive::Text) texts.push_back({&p, &plot});
    for (const ChartPrimitive& p : layout.PlotLayer().items)
        if (p.kind == ChartPrimitive::Text) texts.push_back({&p, &grid});
    for (const auto& [text, other] : texts) {
        const ChartPrimitive& p = *text;
        // The glyphs are OR-ed with the other layer below them, at their middle.
        const int midY = (p.box.top + p.box.bottom) / 2;
        // Clamped because an anchor may lie outside the chart; a single sample stands for the
        // whole text.
        int px = std::clamp(p.x0, 0, std::max(other->Width() - 1, 0));
        int py = std::clamp(midY, 0, std::max(other->Height() - 1, 0));
        ChartColor under = (other->Width() > 0 && other->Height() > 0) ? other->At(px, py) : 0;
        const char* anchor = "start";
        // SVG places text by its baseline, so a text anchored at its top moves down by the ascent
        // and one anchored at its bottom moves up by the descent.
        int dy = 0;
        switch (p.align) {
        case ChartTextAlign::TopLeft: dy = kChartFontAscent; break;
        case ChartTextAlign::TopCenter: anchor = "middle"; dy = kChartFontAscent; break;
        case ChartTextAlign::TopRight: anchor = "end"; dy = kChartFontAscent; break;
        case ChartTextAlign::BottomLeft: dy = -kChartFontDescent; break;
        case ChartTextAlign::BaselineCenter: anchor = "middle"; break;
        case ChartTextAlign::BottomCenter: anchor = "middle"; dy = -kChartFontDescent; break;
        }
        // Vertical text is moved to its anchor and turned there, so its own x is 0 and y is just
        // the baseline offset; horizontal text takes both straight from the anchor.
        std::string pos = p.font == ChartFont::Vert
                              ? " transform=\"translate(" + std::to_string(p.x0) + "," +
                                    std::to_string(p.y0) + ") rotate(-90)\" x=\"0\" y=\"" +
                                    std::to_string(dy) + "\""
                              : " x=\"" + std::to_string(p.x0) + "\" y=\"" +
                                    std::to_string(p.y0 + dy) + "\"";
        // Names and titles are escaped, since a character such as & or < in a label would
        // otherwise break the XML.
        svg += "<text" + pos + " text-anchor=\"" + anchor +
               "\" font-family=\"Liberation Sans, Arial, sans-serif\" font-weight=\"300\" font-size=\"" +
               std::to_string(kChartFontPixelSize) + "px\" fill=\"" + Hex(p.color | under) + "\">" +
               (p.title.empty() ? "" : "<title>" + XmlEscape(p.title) + "</title>") + XmlEscape(p.text) + "</text>\n";
    }
    svg += "</svg>\n";
    return svg;
}
