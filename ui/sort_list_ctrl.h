// CSortListCtrl: the report-style result list. Rows are appended as arrays
// of texts; a click on a column header sorts the rows through CompareItems
// (as numbers for figures, else byte-wise) and flips the direction on a
// repeated click; rows alternate white and grey by display position. The
// columns always share the list's width exactly (FitColumns), so there is no
// horizontal scroll bar to hide a row, and a vertical one never pushes a
// column out of view.
#pragma once

#include <QStringList>
#include <QTableWidget>

#include "ui/sort_header_ctrl.h"

class CSortListCtrl : public QTableWidget {
    Q_OBJECT
public:
    explicit CSortListCtrl(QWidget* parent = nullptr);

    void InitColumns(const QStringList& names, const QList<int>& widths, int count);
    void AddRow(const QStringList& texts);
    void DeleteAllItems();
    QString ItemText(int row, int column) const;

    // The sort's comparison of two rows of this list in the sorted column.
    static int CompareItems(int row1, int row2, CSortListCtrl* list);

    CSortHeaderCtrl* Header() { return m_header; }

    // The header and the selected rows (every row when none is selected) as
    // they show, tab-separated, one line each: what Copy puts on the clipboard.
    QString TableText() const;
    // Marks the row whose first column reads name (bold, a star before the
    // name, a tool tip): the fastest algorithm; the mark follows the row when
    // it is sorted. An empty name marks none.
    void MarkRow(const QString& name, const QString& toolTip);

    // Gives the columns the list's width anew (after rows, the sort column or
    // the list's size changed).
    void FitColumnWidths();

    int m_sortColumn = -1;
    int m_bAscending = 1;

public slots:
    void OnColumnClick(int column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SortItems();

    CSortHeaderCtrl* m_header;
    bool m_fitting = false;
};
