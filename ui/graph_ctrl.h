// CGraphCtrl: the bar chart control. Its layout lives in CGraphLayout; this
// window paints the layout's primitives with QPainter onto two QImage layers
// (grid and plot) and shows their bitwise OR, so grid lines and text show
// through the bars. The layers have the screen's resolution (device pixel
// ratio), follow the control's size (the bars on show are drawn again), and
// a shortened bar name shows its whole name as a tool tip.
//
// Its context menu saves the chart as it shows it (PNG) or as drawn (SVG),
// and switches the log scale where the bars make it useful.
#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "ui/graph_layout_logic.h"

class CGraphCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CGraphCtrl(QWidget* parent = nullptr);

    // Places the control at rect (outer rectangle, edges included) in parent
    // and draws the empty chart. id becomes the object name when not 0.
    bool Create(const QRect& rect, QWidget* parent, int id);

    void SetGridShow(bool vertical, bool horizontal);
    void SetTitle(const std::string& text);
    void SetRange(double lower, double upper, int decimals);
    void SetXUnits(const std::string& text);
    void SetYUnits(const std::string& text);
    void SetGridColor(ChartColor color);
    void SetPlotColor(ChartColor color);
    void SetBackgroundColor(ChartColor color);
    void DrawBars(const std::vector<double>& values, int count, const std::vector<std::string>& labels,
                  std::string unitText);
    void Reset();
    // Back to the empty chart of a fresh control: no bars, names or value
    // marks (Reset keeps the names and marks of the bars it empties).
    void Clear();

    // The log scale (CGraphLayout::SetLogScale); LogScaleUseful: whether the
    // bars on show would change with it.
    void SetLogScale(bool on);
    bool LogScale() const { return m_layout.LogScale(); }
    bool LogScaleUseful() const;

    // The chart as the screen shows it (PNG) or as drawn (SVG), written whole
    // or not at all; false with *error ("PATH: cause") when it cannot be.
    bool SavePng(const QString& path, QString* error = nullptr) const;
    bool SaveSvg(const QString& path, QString* error = nullptr) const;
    // The name the save dialog offers ("匹配速度比较").
    void SetExportName(const QString& name) { m_exportName = name; }

    const CGraphLayout& Layout() const { return m_layout; }
    // What the client area shows: the grid layer OR-ed with the plot layer,
    // at the device pixel ratio it was painted for.
    QImage Composed() const;
    // The client area within the control (inside its edges), in pixels.
    QRect ClientRect() const;

    // The chart font ("Arial", cell height 14, light) on this system.
    static QFont ChartFont(bool vertical);

signals:
    void logScaleChanged(bool on);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Repaints the layers from the layout when it asked for a repaint (or
    // always, with force).
    void Sync(bool force = false);
    static void PaintLayer(const ChartLayer& layer, QImage& image, qreal dpr);

    CGraphLayout m_layout;
    QImage m_imgGrid;
    QImage m_imgPlot;
    int m_seenRepaints = 0;
    QString m_exportName = QStringLiteral("chart");
    qreal m_dpr = 1.0;  // of the layers' images
};
