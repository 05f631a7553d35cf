// CSortHeaderCtrl: the result list's header. A column that has been sorted
// once is drawn by this class from then on (button face, its text, and a
// raised arrow in the sorted column); the others keep the style's drawing.
#pragma once

#include <QHeaderView>
#include <QSet>

class CSortHeaderCtrl : public QHeaderView {
    Q_OBJECT
public:
    explicit CSortHeaderCtrl(QWidget* parent = nullptr);

    // Marks column as sorted in this direction and redraws the header.
    void SetSortArrow(int column, bool ascending);

    int m_sortColumn = -1;
    int m_bAscending = 1;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // DrawItem: one owner-drawn item.
    void DrawItem(QPainter* painter, const QRect& rect, int logicalIndex) const;

    QSet<int> m_ownerDrawn;  // never shrinks: a sorted column stays owner-drawn
    int m_pressed = -1;
};
