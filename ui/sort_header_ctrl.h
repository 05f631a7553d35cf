// CSortHeaderCtrl: the result list's header. Every item is drawn here alike:
// the style's header background, the text (shortened with an ellipsis when
// the column is narrower) and, in the sorted column, a raised arrow.
#pragma once

#include <QHeaderView>

class CSortHeaderCtrl : public QHeaderView {
    Q_OBJECT
public:
    explicit CSortHeaderCtrl(QWidget* parent = nullptr);

    // Marks column as sorted in this direction and redraws the header.
    void SetSortArrow(int column, bool ascending);

    // The text item logicalIndex shows at its present width: the whole text
    // or its beginning with an ellipsis.
    QString ShownText(int logicalIndex) const;
    // The width an item needs to show its whole text (and the arrow, when it
    // is the sorted column).
    int WantedWidth(int logicalIndex) const;

    int m_sortColumn = -1;
    int m_bAscending = 1;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // DrawItem: one item.
    void DrawItem(QPainter* painter, const QRect& rect, int logicalIndex) const;
    QString ItemText(int logicalIndex) const;

    int m_pressed = -1;
};
