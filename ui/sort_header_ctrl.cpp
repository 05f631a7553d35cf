#include "ui/sort_header_ctrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include "ui/sort_list_logic.h"

CSortHeaderCtrl::CSortHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CSortHeaderCtrl::SetSortArrow(int column, bool ascending) {
    m_sortColumn = column;
    m_bAscending = ascending ? 1 : 0;
    m_ownerDrawn.insert(column);
    viewport()->update();
}

void CSortHeaderCtrl::mousePressEvent(QMouseEvent* event) {
    m_pressed = logicalIndexAt(event->position().toPoint());
    QHeaderView::mousePressEvent(event);
}

void CSortHeaderCtrl::mouseReleaseEvent(QMouseEvent* event) {
    m_pressed = -1;
    QHeaderView::mouseReleaseEvent(event);
    viewport()->update();
}

void CSortHeaderCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (m_ownerDrawn.contains(logicalIndex))
        DrawItem(painter, rect, logicalIndex);
    else
        QHeaderView::paintSection(painter, rect, logicalIndex);
}

void CSortHeaderCtrl::DrawItem(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    painter->setClipRect(rect);
    painter->fillRect(rect, palette().button());

    const HeaderRect item{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
    const bool sorted = logicalIndex == m_sortColumn;
    HeaderItemLayout layout =
        LayoutHeaderItem(item, logicalIndex == m_pressed, sorted, m_bAscending != 0);

    if (layout.drawText) {
        const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
        const QVariant alignData = model() ? model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole)
                                           : QVariant();
        Qt::Alignment align = alignData.isValid() ? Qt::Alignment(alignData.toInt()) : defaultAlignment();
        Qt::Alignment horizontal = Qt::AlignLeft;
        if (align & Qt::AlignHCenter) horizontal = Qt::AlignHCenter;
        else if (align & Qt::AlignRight) horizontal = Qt::AlignRight;
        const QRect t(layout.text.left, layout.text.top, layout.text.right - layout.text.left,
                      layout.text.bottom - layout.text.top);
        // Single line, vertically centred, ellipsis at the end.
        const QString shown = painter->fontMetrics().elidedText(text, Qt::ElideRight, t.width());
        painter->setPen(palette().buttonText().color());
        painter->drawText(t, int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), shown);
    }

    // The raised arrow: highlight and shadow strokes, y counted from the header's top.
    for (const HeaderStroke& stroke : layout.arrow) {
        // Pixel by pixel: a line drawn by QPainter would paint its end point too.
        painter->setPen(QPen(stroke.highlight ? palette().light().color() : palette().dark().color(), 1));
        QPolygon points;
        for (const auto& [x, y] : StrokePixels(stroke)) points << QPoint(x, y);
        painter->drawPoints(points);
    }
    painter->restore();
}
