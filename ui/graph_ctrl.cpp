/*
 * Shows the bar chart in a window and exports it. The setters hand their values to m_layout, which
 * records drawing primitives and counts repaint requests; Sync compares that count with the last
 * one it saw and, when it has moved, paints the primitives into the two images again. SetGridShow
 * and SetTitle do not call Sync, so their values appear with the next call that rebuilds the
 * layers. Screen painting and PNG export share Composed, while SVG export reads the layout itself.
 * Create comes before the other calls, because the layers take their size from the layout when
 * they are made.
 */
#include "ui/graph_ctrl.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QHelpEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QToolTip>
#include <cmath>
#include <qdrawutil.h>

#include "harness/bench_session.h"
#include "ui/dialog_units_logic.h"
#include "ui/message_box.h"
#include "ui/save_dialog.h"
#include "util/atomic_file.h"

namespace {

// Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xFF8000 becomes (255, 128, 0).
QColor ToQColor(ChartColor c) { return QColor((c >> 16) & 255, (c >> 8) & 255, c & 255); }

}  // namespace

CGraphCtrl::CGraphCtrl(QWidget* parent) : QWidget(parent) {
    // Qt does not erase the background before paintEvent with this attribute, so paintEvent has to
    // cover the whole widget: the two edge panels and the client fill do that together.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The layout places the names by the widths this font really has.
    m_layout.SetTextMeasure([](const std::string& text) {
        // Must be the font PaintLayer draws with; otherwise the boxes used to keep names apart
        // would not match the text on screen.
        return QFontMetrics(ChartFont(false)).horizontalAdvance(QString::fromStdString(text));
    });
}

// Both orientations get the same font, since PaintLayer turns the painter for vertical text. The
// size is in pixels, not points, so the layout's pixel arithmetic holds whatever the screen's DPI.
QFont CGraphCtrl::ChartFont(bool) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(kChartFontPixelSize);
    f.setWeight(QFont::Light);
    return f;
}

// Sizes the layout itself instead of waiting for resizeEvent, which does nothing until the grid
// layer exists. The final show() is needed because setParent hides a widget.
bool CGraphCtrl::Create(const QRect& rect, QWidget* parent, int id) {
    setParent(parent);
    if (id != 0) setObjectName(QString::number(id));
    setGeometry(rect);
    m_layout.OnSize(rect.width() - 2 * kChartEdge, rect.height() - 2 * kChartEdge);
    m_layout.InvalidateCtrl();
    Sync();
    show();
    return true;
}

void CGraphCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The window grows and shrinks with its layouts: the layers follow.
    const QRect client = ClientRect();
    // The size check also spares a second layout pass when the resize event from Create arrives
    // after the layers were made at that size.
    if (m_layout.GridLayer().exists &&
        (client.width() != m_layout.m_width || client.height() != m_layout.m_height)) {
        m_layout.Resize(client.width(), client.height());
        Sync(true);
    }
}

QRect CGraphCtrl::ClientRect() const {
    return rect().adjusted(kChartEdge, kChartEdge, -kChartEdge, -kChartEdge);
}

bool CGraphCtrl::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        // Text boxes count from the client area's top left corner, so the edges are taken off the
        // mouse position first.
        const QPoint at = help->pos() - ClientRect().topLeft();
        // Bar names are the texts that carry a title, and DrawBars puts them on the grid layer. A
        // name shortened to nothing leaves no primitive, and so no tip.
        for (const ChartPrimitive& p : m_layout.GridLayer().items)
            if (p.kind == ChartPrimitive::Text && !p.title.empty() && at.x() >= p.box.left && at.x() < p.box.right &&
                at.y() >= p.box.top && at.y() < p.box.bottom) {
                QToolTip::showText(help->globalPos(), QString::fromStdString(p.title), this);
                return true;
            }
        QToolTip::hideText();
        // Ignored but reported as handled: the old tip is gone, and Qt may still offer the request
        // to the parent widget.
        e->ignore();
        return true;
    }
    return QWidget::event(e);
}

void CGraphCtrl::SetGridShow(bool vertical, bool horizontal) { m_layout.SetGridShow(vertical, horizontal); }
void CGraphCtrl::SetTitle(const std::string& text) { m_layout.SetTitle(text); }

// The layout empties the chart on a new range, and likewise on new units or colours, so these
// setters belong before DrawBars.
void CGraphCtrl::SetRange(double lower, double upper, int decimals) {
    m_layout.SetRange(lower, upper, decimals);
    Sync();
}

void CGraphCtrl::SetXUnits(const std::string& text) {
    m_layout.SetXUnits(text);
    Sync();
}

void CGraphCtrl::SetYUnits(const std::string& text) {
    m_layout.SetYUnits(text);
    Sync();
}

void CGraphCtrl::SetGridColor(ChartColor color) {
    m_layout.SetGridColor(color);
    Sync();
}

void CGraphCtrl::SetPlotColor(ChartColor color) {
    m_layout.SetPlotColor(color);
    Sync();
}

void CGraphCtrl::SetBackgroundColor(ChartColor color) {
    m_layout.SetBackgroundColor(color);
    Sync();
}

void CGraphCtrl::DrawBars(const std::vector<double>& values, int count,
                          const std::vector<std::string>& labels, std::string unitText) {
    // The layout reads through bare pointers, so count must not pass the end of either vector: 5
    // values with 3 labels draw 3 bars. A count of 0 makes the layout return at once and leaves
    // the old chart up.
    if (count > static_cast<int>(values.size()) || count > static_cast<int>(labels.size()))
        count = static_cast<int>(std::min(values.size(), labels.size()));
    m_layout.DrawBars(values.data(), count, labels.data(), std::move(unitText));
    Sync();
}

void CGraphCtrl::Reset() {
    m_layout.Reset();
    Sync();
}

void CGraphCtrl::Clear() {
    // A new range redraws the grid layer without names and marks and
    // empties the plot layer: the chart as it was made.
    m_layout.SetRange(0, 100, 0);
    Sync();
}

void CGraphCtrl::SetLogScale(bool on) {
    // Without this return a listener that answers logScaleChanged by calling back with the same
    // value would loop.
    if (on == m_layout.LogScale()) return;
    m_layout.SetLogScale(on);
    Sync();
    emit logScaleChanged(on);
}

bool CGraphCtrl::LogScaleUseful() const {
    const std::vector<double>& v = m_layout.BarValues();
    return ChartLogScaleUseful(v.data(), static_cast<int>(v.size()));
}

// Encodes into memory first, so a failed encoding never touches the file. Before the layers exist
// Composed is a null image, which fails to encode and takes that path. On success *error keeps its
// old content.
bool CGraphCtrl::SavePng(const QString& path, QString* error) const {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    std::string why;
    if (!Composed().save(&buffer, "PNG")) {
        why = path.toStdString() + ": the image could not be encoded";
    } else if (WriteFileAtomic(path.toStdString(), std::string_view(png.constData(), static_cast<size_t>(png.size())),
                               &why)) {
        return true;
    }
    if (error != nullptr) *error = QString::fromStdString(why);
    return false;
}

// Built from the layout and not from the images, so the screen's pixel ratio has no influence on
// the result.
bool CGraphCtrl::SaveSvg(const QString& path, QString* error) const {
    std::string why;
    if (WriteFileAtomic(path.toStdString(), ChartToSvg(m_layout), &why)) return true;
    if (error != nullptr) *error = QString::fromStdString(why);
    return false;
}

void CGraphCtrl::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* png = menu.addAction(QStringLiteral("保存为 PNG 图片..."));
    QAction* svg = menu.addAction(QStringLiteral("保存为 SVG 图片..."));
    menu.addSeparator();
    QAction* log = menu.addAction(QStringLiteral("对数刻度"));
    log->setCheckable(true);
    log->setChecked(LogScale());
    // Stays enabled while the scale is on, even if the present bars gain nothing from it, so that
    // it can be switched off again.
    log->setEnabled(LogScaleUseful() || LogScale());
    QAction* chosen = menu.exec(event->globalPos());
    // The menu has already toggled the checkable action when exec returns, so isChecked() is the
    // state wanted. A dismissed menu returns null, which matches none of the three actions.
    if (chosen == log) {
        SetLogScale(log->isChecked());
    } else if (chosen == png || chosen == svg) {
        const bool asPng = chosen == png;
        QString path = SaveFileName(this, m_exportName + (asPng ? ".png" : ".svg"),
                                    asPng ? QStringLiteral("PNG 图片 (*.png)") : QStringLiteral("SVG 图片 (*.svg)"));
        if (path.isEmpty()) return;
        QString error;
        if (!(asPng ? SavePng(path, &error) : SaveSvg(path, &error)))
            VelmarkMessageBox(this, QString::fromUtf8(msg::kCannotWrite) + error);
    }
}

// Several layout changes before one call cost a single repaint, since only the counter's
// difference matters. m_dpr is stored here because paintEvent compares the screen's ratio with it.
void CGraphCtrl::Sync(bool force) {
    if (!force && m_layout.RepaintRequests() == m_seenRepaints) return;
    m_seenRepaints = m_layout.RepaintRequests();
    m_dpr = devicePixelRatioF();
    PaintLayer(m_layout.GridLayer(), m_imgGrid, m_dpr);
    PaintLayer(m_layout.PlotLayer(), m_imgPlot, m_dpr);
    update();
}

void CGraphCtrl::PaintLayer(const ChartLayer& layer, QImage& image, qreal dpr) {
    if (!layer.exists || layer.width <= 0 || layer.height <= 0) {
        image = QImage();
        return;
    }
    // As many image pixels as the screen has under the client area; the
    // layout's coordinates stay logical pixels.
    const QSize device(static_cast<int>(std::ceil(layer.width * dpr)), static_cast<int>(std::ceil(layer.height * dpr)));
    if (image.size() != device || image.devicePixelRatio() != dpr) {
        image = QImage(device, QImage::Format_RGB32);
        image.setDevicePixelRatio(dpr);
    }
    image.fill(Qt::black);  // a new bitmap is black, as a fresh compatible bitmap is

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const ChartPrimitive& prim : layer.items) {
        switch (prim.kind) {
        case ChartPrimitive::Fill: {
            const ChartRect& r = prim.rect;
            // A bar of no or negative height arrives as an empty or reversed rectangle and is left
            // out.
            if (r.right > r.left && r.bottom > r.top)
                p.fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), ToQColor(prim.color));
            break;
        }
        case ChartPrimitive::Pixel:
            // A logical pixel, whole at any device pixel ratio.
            p.fillRect(QRect(prim.x0, prim.y0, 1, 1), ToQColor(prim.color));
            break;
        case ChartPrimitive::Line: {
            // The same rasterisation as the layout's (end point excluded).
            const QColor c = ToQColor(prim.color);
            ChartLinePixels(prim.x0, prim.y0, prim.x1, prim.y1,
                            [&](int x, int y) { p.fillRect(QRect(x, y, 1, 1), c); });
            break;
        }
        case ChartPrimitive::Text: {
            // The leading :: picks the layout's enum; inside this class the plain name finds the
            // member function ChartFont.
            const bool vertical = prim.font == ::ChartFont::Vert;
            QFont font = ChartFont(vertical);
            QFontMetrics fm(font);
            const QString text = QString::fromStdString(prim.text);
            const int w = fm.horizontalAdvance(text);
            // Offset from the anchor to the text's left end and baseline, before any turning. A
            // centred text 40 wide starts at dx = -20; BaselineCenter leaves the baseline on the
            // anchor itself. The cases must agree with CGraphLayout::TextBox.
            int dx = 0, baseline = 0;
            switch (prim.align) {
            case ChartTextAlign::TopLeft: baseline = fm.ascent(); break;
            case ChartTextAlign::TopCenter: dx = -w / 2; baseline = fm.ascent(); break;
            case ChartTextAlign::TopRight: dx = -w; baseline = fm.ascent(); break;
            case ChartTextAlign::BottomLeft: baseline = -fm.descent(); break;
            case ChartTextAlign::BaselineCenter: dx = -w / 2; break;
            case ChartTextAlign::BottomCenter: dx = -w / 2; baseline = -fm.descent(); break;
            }
            p.save();
            // Moved before it is turned, so the rotation goes about the anchor; -90 degrees makes
            // the text read upwards.
            p.translate(prim.x0, prim.y0);
            if (vertical) p.rotate(-90);
            p.setFont(font);
            // Opaque text: the cell is filled with the background colour first.
            p.fillRect(QRect(dx, baseline - fm.ascent(), w, fm.height()), ToQColor(prim.background));
            p.setPen(ToQColor(prim.color));
            p.drawText(QPoint(dx, baseline), text);
            p.restore();
            break;
        }
        }
    }
}

QImage CGraphCtrl::Composed() const {
    if (m_imgGrid.isNull()) return QImage();
    QImage out = m_imgGrid.copy();
    if (!m_imgPlot.isNull()) {
        QPainter p(&out);
        // Colours combine bit by bit: a grid pixel 0x004000 under a bar 0xFF0000 shows as
        // 0xFF4000. Work is done on a copy, so m_imgGrid stays as painted.
        p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        p.drawImage(0, 0, m_imgPlot);
    }
    return out;
}

// Sync asks for another update from within this event; that next paint finds the ratios equal, so
// it does not repeat.
void CGraphCtrl::paintEvent(QPaintEvent*) {
    // Moved to a screen of another resolution: the layers are painted again.
    if (devicePixelRatioF() != m_dpr) Sync(true);
    QPainter p(this);
    // Static edge outside, sunken client edge inside: three pixels a side.
    qDrawShadePanel(&p, rect(), palette(), true, 1);
    qDrawShadePanel(&p, rect().adjusted(1, 1, -1, -1), palette(), true, 2);
    const QRect client = ClientRect();
    p.fillRect(client, Qt::black);
    p.setClipRect(client);
    QImage shown = Composed();
    if (!shown.isNull()) p.drawImage(client.topLeft(), shown);
}
