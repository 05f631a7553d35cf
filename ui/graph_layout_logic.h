// The chart's layout without a window system. CGraphLayout holds every
// member of the chart control that is not a platform object and turns each
// operation (OnSize, the setters, InvalidateCtrl, DrawBars, Reset) into
// drawing primitives appended to one of two layers: the grid layer
// (background, frame, grid, captions, axis values, names) and the plot
// layer (the bars). A back-end paints the primitives in order; what is
// shown is the two layers combined by a bitwise OR of every pixel, so grid
// lines and text show through the bars.
//
// ChartRaster paints the non-text primitives pixel for pixel (fills exclude
// their right and bottom edges, lines exclude their end point, as
// move-to/line-to drawing does); the tests, the SVG writer and the
// Qt back-end share its line rasterisation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// 0xRRGGBB.
typedef std::uint32_t ChartColor;

constexpr ChartColor ChartRgb(int r, int g, int b) {
    return (static_cast<ChartColor>(r & 255) << 16) | (static_cast<ChartColor>(g & 255) << 8) |
           static_cast<ChartColor>(b & 255);
}

struct ChartRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const ChartRect&) const = default;
};

enum class ChartTextAlign { TopLeft, TopCenter, TopRight, BottomLeft, BaselineCenter, BottomCenter };

// m_fontHorz reads left to right; m_fontVert is turned 90 degrees and reads upwards.
enum class ChartFont { Horz, Vert };

struct ChartPrimitive {
    enum Kind { Fill, Pixel, Line, Text };
    Kind kind = Fill;
    ChartRect rect;                 // Fill: right and bottom edges excluded
    int x0 = 0, y0 = 0;             // Pixel; Line start; Text anchor
    int x1 = 0, y1 = 0;             // Line end (not painted)
    ChartColor color = 0;           // fill, pixel, line or text colour
    ChartColor background = 0;      // Text: opaque background behind the glyphs
    std::string text;               // Text, UTF-8
    ChartTextAlign align = ChartTextAlign::TopLeft;
    ChartFont font = ChartFont::Horz;
    ChartRect box;                  // Text: the cell its glyphs take (with the layout's measure)
    std::string title;              // Text: the whole name when text shows it shortened (bar names)
};

struct ChartLayer {
    bool exists = false;            // made on first use, then kept at its size
    int width = 0;
    int height = 0;
    std::vector<ChartPrimitive> items;
};

// Font metrics the layout assumes for "Arial", height 14 (cell height):
// Liberation Sans at a 12-pixel em has ascent 11 and descent 3. The Qt
// back-end measures the real font; the SVG writer uses these.
constexpr int kChartFontPixelSize = 12;
constexpr int kChartFontAscent = 11;
constexpr int kChartFontDescent = 3;

// The advance of text in that font, in pixels (Liberation Sans's advance
// widths; one em for characters outside ASCII). The SVG writer and the tests
// use it; the Qt back-end measures with the font it draws with.
int ChartTextWidth(const std::string& text);

// Bar names never overlap: a name that does not fit its bar's room is set
// on a second, staggered row (the plot then gives up this many pixels at its
// foot) and, failing that, shortened with an ellipsis; the whole name stays
// in the text's title.
constexpr int kChartNameRowStep = kChartFontAscent + kChartFontDescent;
constexpr int kChartNameGap = 3;  // pixels kept free between two names on a row
// A bar of a value above 0 is never less than this tall.
constexpr int kChartMinBarHeight = 2;
// Value marks carry up to this many decimals.
constexpr int kChartMaxMarkDecimals = 12;
// Value marks stand at least this many pixels apart (a mark's text and a
// gap); a plot too low for three such steps keeps the four of old.
constexpr int kChartMarkStep = kChartFontAscent + kChartFontDescent + 2;
// A log scale is offered when the largest bar is more than this many times
// the smallest one above 0: beside it, the smallest would be a sliver.
constexpr double kChartLogScaleRatio = 100;

// The value axis of the bars on show: `intervals` equal steps from the foot
// to the top, each marked. Linear, from 0 in round steps (1, 2, 2.5 or 5
// times a power of ten); or logarithmic, from a power of ten in decades.
struct ChartAxis {
    bool log = false;
    double foot = 0;     // the value at the foot (log: a power of ten)
    double top = 100;    // the value at the top
    int intervals = 4;
    double step = 25;    // linear: between two marks; log: the factor between them
    int decimals = 0;    // of the linear marks
    // The marks' texts, foot first.
    std::vector<std::string> MarkTexts() const;
    // Where value stands, from 0 at the foot to 1 at the top (0 for what a
    // log axis cannot show: 0 and below).
    double Fraction(double value) const;
    bool operator==(const ChartAxis&) const = default;

    // A linear axis for bars up to max: the lowest top of 3 to `most` (at
    // most 6) round steps that leaves a twentieth above the largest bar. A
    // max of 0 or below counts as 100.
    static ChartAxis Linear(double max, int most = 6);
    // A log axis from the decade below the smallest value above 0 to the
    // decade above max (at most `most` steps: of several decades beyond).
    static ChartAxis Log(double minAboveZero, double max, int most = 8);
};

// Whether a log scale helps these values: the largest above
// kChartLogScaleRatio times the smallest one above 0.
bool ChartLogScaleUseful(const double* values, int count);

// The text a bar carries: its value with as many digits as a glance needs
// ("3556", "41.7", "2.57", "0.077"; "<0.001" below the list's precision).
std::string ChartBarValueText(double value);
class CGraphLayout {
public:
    CGraphLayout();

    // Integer part of log10 |x|, truncated toward zero, in absolute value; 0 for x = 0.
    static int Digits(double x);
    // The side margin of the plot rectangle in pixels: 4 pixels a digit and
    // decimal and 16 more, widened when the value marks of the bars on show
    // would not fit.
    int SideMargin() const;

    void OnSize(int clientWidth, int clientHeight);
    void InvalidateCtrl();

    void SetGridShow(bool vertical, bool horizontal);
    void SetTitle(const std::string& text);
    void SetRange(double lower, double upper, int decimals);
    void SetXUnits(const std::string& text);
    void SetYUnits(const std::string& text);
    void SetGridColor(ChartColor color);
    void SetPlotColor(ChartColor color);
    void SetBackgroundColor(ChartColor color);
    void DrawBars(const double* values, int count, const std::string* labels, std::string unitText);
    void Reset();

    // A new client size for a control that can be resized: the layers are
    // made again at that size and the bars on show are drawn again.
    void Resize(int clientWidth, int clientHeight);

    // How wide a text is drawn in the horizontal font; ChartTextWidth until set.
    void SetTextMeasure(std::function<int(const std::string&)> measure);

    // Decimals of the value marks of an axis from 0 to upper: the fewest with
    // which the five marks read differently and each within 1 % of the axis
    // of its value.
    static int MarkDecimals(double upper);

    // Bars on a log scale when their values make it useful
    // (ChartLogScaleUseful), else linear; the bars on show are drawn again.
    void SetLogScale(bool on);
    bool LogScale() const { return m_logScale; }
    // The axis of the bars on show (after SetRange: 4 steps from lower to upper).
    const ChartAxis& Axis() const { return m_axis; }

    // The values of the bars on show (empty when none are).
    const std::vector<double>& BarValues() const { return m_hasBars ? m_barValues : m_noBars; }
    const ChartLayer& GridLayer() const { return m_grid; }
    const ChartLayer& PlotLayer() const { return m_plot; }
    // How many repaints were asked for since construction; a back-end
    // repaints when it changes.
    int RepaintRequests() const { return m_repaints; }

    // Members as the control holds them (platform objects left out).
    bool m_bVertGrid = true;
    bool m_bHorzGrid = true;
    bool m_bFrame = true;
    int m_decimals = 3;
    std::string m_xUnits = "Samples";
    std::string m_yUnits = "Y units";
    std::string m_title;
    ChartColor m_crBackground = ChartRgb(0, 0, 0);
    ChartColor m_crGrid = ChartRgb(0, 255, 255);
    ChartColor m_crPlot = ChartRgb(255, 255, 255);
    int m_height = 0;
    int m_width = 0;
    int m_plotHeight = 0;
    int m_plotWidth = 0;
    double m_lower = -10.0;
    double m_upper = 10.0;
    double m_range = 20.0;
    double m_factor = 0.0;
    ChartRect m_rcClient;
    ChartRect m_rcPlot;
    // The bar brush is made once from the initial grid colour; SetGridColor
    // does not change it, so bars keep this colour.
    ChartColor m_crBar = ChartRgb(0, 255, 255);
    // Text colour of the grid layer's context: the context's default (black)
    // until SetGridColor sets it.
    ChartColor m_crGridText = ChartRgb(0, 0, 0);

private:
    void MakeLayer(ChartLayer& layer);
    void Fill(ChartLayer& layer, const ChartRect& rect, ChartColor color);
    void Pixel(ChartLayer& layer, int x, int y, ChartColor color);
    void Line(ChartLayer& layer, int x0, int y0, int x1, int y1, ChartColor color);
    void Text(ChartLayer& layer, int x, int y, const std::string& text, ChartTextAlign align,
              ChartFont font, ChartColor color, const std::string& title = std::string(),
              ChartColor background = 0xFFFFFFFFu);
    void ApplyMargin();
    void ApplyRange(double lower, double upper, int decimals);
    // The margin that the widest value mark of an axis needs.
    int MarkRoom(const ChartAxis& axis) const;
    // The value of each bar on it, above the bar where the plot leaves room,
    // else inside its top (dark on the bar); none where it does not fit.
    void LabelBars(const double* values, int count, const std::vector<ChartRect>& bars);
    ChartRect TextBox(int x, int y, const std::string& text, ChartTextAlign align, ChartFont font) const;
    // Chooses the rows and the shown texts of the bar names (see kChartNameRowStep).
    struct NamePlan {
        int rows = 1;
        std::vector<std::string> shown;
        std::vector<int> x;  // anchors (top centre) of the names
    };
    NamePlan PlanNames(const std::string* labels, int count, const ChartAxis& axis,
                       const std::string& unitText) const;

    ChartLayer m_grid;
    ChartLayer m_plot;
    int m_repaints = 0;
    int m_nameBand = 0;
    int m_markRoom = 0;  // least side margin for the value marks of the bars on show
    bool m_sized = false;  // OnSize has run  // pixels the plot gives up at its foot for a second row of names
    std::function<int(const std::string&)> m_measure;
    ChartAxis m_axis;
    bool m_logScale = false;
    // The bars on show, drawn again by Resize; gone with the next setter or Reset.
    bool m_hasBars = false;
    std::vector<double> m_barValues;
    std::vector<double> m_noBars;
    std::vector<std::string> m_barLabels;
    std::string m_barUnit;
};

// Visits every pixel of a line from (x0, y0) to (x1, y1), the end point
// excluded (Bresenham).
template <typename Visit>
void ChartLinePixels(int x0, int y0, int x1, int y1, Visit visit) {
    int dx = x1 > x0 ? x1 - x0 : x0 - x1;
    int dy = y1 > y0 ? y1 - y0 : y0 - y1;
    int sx = x0 < x1 ? 1 : -1;
    int sy = y0 < y1 ? 1 : -1;
    int err = dx - dy;
    int x = x0, y = y0;
    while (x != x1 || y != y1) {
        visit(x, y);
        int e2 = 2 * err;
        if (e2 > -dy) { err -= dy; x += sx; }
        if (e2 < dx) { err += dx; y += sy; }
    }
}

// A layer painted without text, one 0xRRGGBB value per pixel.
class ChartRaster {
public:
    ChartRaster(int width, int height, ChartColor fill = 0);
    void Paint(const ChartLayer& layer);
    ChartColor At(int x, int y) const { return m_pixels[static_cast<size_t>(y) * m_width + x]; }
    void Set(int x, int y, ChartColor c);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // this |= other, pixel by pixel, over the common area.
    void OrWith(const ChartRaster& other);

private:
    int m_width;
    int m_height;
    std::vector<ChartColor> m_pixels;
};

// What the control shows: both layers painted (text left out) and OR-ed.
ChartRaster ComposeChart(const CGraphLayout& layout);

// The chart as an SVG document of the layers' size: the OR-ed pixels as
// rectangles, the texts in Liberation Sans at the layout's font metrics.
std::string ChartToSvg(const CGraphLayout& layout);

// The settings the main window gives each of its two charts right after
// creating it, in its order; Chart is CGraphLayout or the window control.
template <typename Chart>
void ApplyMainChartSettings(Chart& chart, const std::string& title) {
    chart.SetRange(0, 100, 0);
    chart.SetYUnits("");
    chart.SetXUnits("");
    chart.SetTitle(title);
    chart.SetBackgroundColor(ChartRgb(0, 0, 64));
    chart.SetGridColor(ChartRgb(192, 192, 255));
    chart.SetPlotColor(ChartRgb(255, 255, 255));
}

// A layout set up as the main window sets up a chart of that client size:
// horizontal grid only, created (size, then first InvalidateCtrl), then the
// settings above.
void ConfigureMainChart(CGraphLayout& layout, int clientWidth, int clientHeight,
                        const std::string& title);
