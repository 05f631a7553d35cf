/*
 * Paints a horizontal list header whose sort mark is an arrow drawn here instead of the style's.
 * SetSortArrow and the mouse handlers only record state that painting reads; no sorting happens
 * here. LayoutHeaderItem supplies the geometry to DrawItem and ShownText alike, so the text
 * reported follows the same rules as the text painted.
 */
#include "ui/sort_header_ctrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyleOptionHeader>

#include "ui/sort_list_logic.h"

namespace {

// QRect::right() and bottom() name the last pixel inside, while HeaderRect's edges lie one past
// it. A section at x 10, 20 wide, has right() 29 and becomes 10 to 30.
HeaderRect ToHeaderRect(const QRect& r) { return HeaderRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }

}  // namespace

CSortHeaderCtrl::CSortHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CSortHeaderCtrl::SetSortArrow(int column, bool ascending) {
    m_sortColumn = column;
    m_bAscending = ascending ? 1 : 0;
    // The header paints on its viewport, so that is the widget to repaint.
    viewport()->update();
}

void CSortHeaderCtrl::mousePressEvent(QMouseEvent* event) {
    // Recorded before the base class handles the press, so a repaint it starts already shows the
    // item sunken. Outside the sections the index is -1, which matches no item.
    m_pressed = logicalIndexAt(event->position().toPoint());
    QHeaderView::mousePressEvent(event);
}

void CSortHeaderCtrl::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared first, so slots run by the base class for this click see no pressed item.
    m_pressed = -1;
    QHeaderView::mouseReleaseEvent(event);
    viewport()->update();
}

QString CSortHeaderCtrl::ItemText(int logicalIndex) const {
    return model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
}

QString CSortHeaderCtrl::ShownText(int logicalIndex) const {
    const QRect r(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex), height());
    // Laid out as not pressed, so the answer does not change while the mouse button is down.
    const HeaderItemLayout layout =
        LayoutHeaderItem(ToHeaderRect(r), false, logicalIndex == m_sortColumn, m_bAscending != 0);
    if (!layout.drawText) return QString();
    return fontMetrics().elidedText(ItemText(logicalIndex), Qt::ElideRight, layout.text.right - layout.text.left);
}

int CSortHeaderCtrl::WantedWidth(int logicalIndex) const {
    // The text's width plus what LayoutHeaderItem takes off either side.
    const int b = height() / 4;
    const int arrow = logicalIndex == m_sortColumn ? 3 * b : 0;
    // For a height of 24, b is 6: a text 50 wide needs 50 + 12 + 2 = 64, and 82 in the sorted
    // column, where the arrow adds 18.
    return fontMetrics().horizontalAdvance(ItemText(logicalIndex)) + 2 * b + arrow + 2;
}

void CSortHeaderCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    DrawItem(painter, rect, logicalIndex);
}

void CSortHeaderCtrl::DrawItem(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    // Keeps text and arrow strokes from reaching into neighbouring sections; restore() at the end
    // lifts the clip.
    painter->setClipRect(rect);
    // The style's own header background, the same for every item, sorted or
    // not, so that no column stands out but by its arrow.
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.section = logicalIndex;
    opt.text.clear();
    opt.sortIndicator = QStyleOptionHeader::None;
    if (logicalIndex == m_pressed) opt.state |= QStyle::State_Sunken;
    const int visual = visualIndex(logicalIndex);
    // Goes by the visual index, since the place on screen counts, not the model's column. The
    // single section is tested first because it is both first and last.
    opt.position = count() == 1                ? QStyleOptionHeader::OnlyOneSection
                   : visual == 0               ? QStyleOptionHeader::Beginning
                   : visual == count() - 1     ? QStyleOptionHeader::End
                                               : QStyleOptionHeader::Middle;
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);

    const bool sorted = logicalIndex == m_sortColumn;
    HeaderItemLayout layout = LayoutHeaderItem(ToHeaderRect(rect), logicalIndex == m_pressed, sorted, m_bAscending != 0);

    if (layout.drawText) {
        const QVariant alignData =
            model() ? model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole) : QVariant();
        Qt::Alignment align = alignData.isValid() ? Qt::Alignment(alignData.toInt()) : defaultAlignment();
        // Only the horizontal part of the alignment is used; without a centre or right flag the
        // text goes left.
        Qt::Alignment horizontal = Qt::AlignLeft;
        if (align & Qt::AlignHCenter) horizontal = Qt::AlignHCenter;
        else if (align & Qt::AlignRight) horizontal = Qt::AlignRight;
        // The layout's edges are exclusive, so plain differences give width and height.
        const QRect t(layout.text.left, layout.text.top, layout.text.right - layout.text.left,
                      layout.text.bottom - layout.text.top);
        // Single line, vertically centred, ellipsis at the end.
        const QString shown = painter->fontMetrics().elidedText(ItemText(logicalIndex), Qt::ElideRight, t.width());
        painter->setPen(palette().buttonText().color());
        painter->drawText(t, int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), shown);
    }

    // The raised arrow: highlight and shadow strokes, y counted from the header's top.
    for (const HeaderStroke& stroke : layout.arrow) {
        // Pixel by pixel: a line drawn by QPainter would paint its end point too.
        painter->setPen(QPen(stroke.highlight ? palette().light().color() : palette().dark().color(), 1));
        // StrokePixels decides which pixels belong to the stroke, and drawPoints paints exactly
        // those.
        QPolygon points;
        for (const auto& [x, y] : StrokePixels(stroke)) points << QPoint(x, y);
        painter->drawPoints(points);
    }
    painter->restore();
}
