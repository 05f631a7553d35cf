/*
 * Builds the result table and keeps its row order, column widths and row marks consistent. A
 * header click runs through SortState to update column and direction, the header is given the same
 * pair, widths are refitted, and the rows are then physically moved into the order SortRows
 * returns. Colours come from the delegate by present row number, so the striping stays regular
 * after a sort. Changes that can alter a text's width, and each viewport resize, end in
 * FitColumnWidths, which measures cells and headers and leaves the division to FitColumns.
 */
#include "ui/sort_list_ctrl.h"

#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/sort_list_logic.h"

namespace {

// Colours each row by its display position, as the list's custom drawing does.
class RowColourDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // The base call above fills the option first; the colours set from here on would otherwise
        // be overwritten. SortItems moves the items themselves, so index.row() is the display
        // position.
        const std::uint32_t bg = RowBackground(index.row());
        const std::uint32_t fg = RowTextColor(index.row());
        option->backgroundBrush = QColor((bg >> 16) & 255, (bg >> 8) & 255, bg & 255);
        option->palette.setColor(QPalette::Text, QColor((fg >> 16) & 255, (fg >> 8) & 255, fg & 255));
    }
};

// A small filled star, drawn rather than loaded: the mark of the fastest row.
QIcon StarIcon() {
    // Built on the first call and then shared. A QPixmap needs the GUI application to exist, so
    // the drawing can't move to static start-up.
    static const QIcon icon = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            // Even points lie on the outer radius and odd ones on the inner. With y growing
            // downwards, i = 0 at angle -π/2 gives the top tip (8, 1).
            const double r = i % 2 == 0 ? 7.5 : 3.2;
            const double a = -M_PI / 2 + i * M_PI / 5;
            star << QPointF(8 + r * std::cos(a), 8.5 + r * std::sin(a));
        }
        p.setPen(QColor(160, 110, 0));
        p.setBrush(QColor(255, 190, 0));
        p.drawPolygon(star);
        return QIcon(pixmap);
    }();
    return icon;
}

}  // namespace

CSortListCtrl::CSortListCtrl(QWidget* parent) : QTableWidget(parent) {
    m_header = new CSortHeaderCtrl(this);
    setHorizontalHeader(m_header);
    verticalHeader()->hide();
    setSortingEnabled(false);  // rows are ordered by CompareItems only
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    setItemDelegate(new RowColourDelegate(this));
    m_header->setStretchLastSection(false);
    // The widths are the list's to give (FitColumnWidths).
    m_header->setSectionResizeMode(QHeaderView::Fixed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The width to share is the viewport's, which also changes when the vertical scroll bar
    // appears, so the viewport is watched and not just the list.
    viewport()->installEventFilter(this);
    connect(m_header, &QHeaderView::sectionClicked, this, &CSortListCtrl::OnColumnClick);
}

bool CSortListCtrl::eventFilter(QObject* watched, QEvent* event) {
    // The viewport narrows when the vertical scroll bar comes: the columns
    // make room for it.
    if (watched == viewport() && event->type() == QEvent::Resize) FitColumnWidths();
    // Passing the event on lets the view handle its own resize as well.
    return QTableWidget::eventFilter(watched, event);
}

void CSortListCtrl::FitColumnWidths() {
    // Setting widths can itself lead to another viewport resize and so back here through
    // eventFilter; m_fitting stops that recursion.
    if (m_fitting || columnCount() == 0) return;
    m_fitting = true;
    const QFontMetrics fm = fontMetrics();
    // A cell's text and the room the item view keeps either side of it.
    const int pad = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 2;
    std::vector<int> wanted, least;
    for (int c = 0; c < columnCount(); ++c) {
        // With no rows this stays 0, which FitColumns raises to 1 pixel, so an empty list is laid
        // out by its headers alone.
        int cells = 0;
        for (int r = 0; r < rowCount(); ++r) {
            const QTableWidgetItem* it = item(r, c);
            // A marked row is bold and its name has a star before it.
            int w = (it != nullptr ? QFontMetrics(it->font()) : fm).horizontalAdvance(ItemText(r, c)) + pad;
            if (it != nullptr && !it->icon().isNull())
                w += style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this) + 6;
            cells = std::max(cells, w);
        }
        least.push_back(cells);
        // Taking the larger of the two keeps wanted at or above least, so the difference is what a
        // header can give up before cell text is cut.
        wanted.push_back(std::max(cells, m_header->WantedWidth(c)));
    }
    const std::vector<int> widths = FitColumns(wanted, least, viewport()->width());
    for (int c = 0; c < columnCount(); ++c) setColumnWidth(c, widths[c]);
    m_fitting = false;
}

void CSortListCtrl::InitColumns(const QStringList& names, const QList<int>& widths, int count) {
    setColumnCount(count);
    for (int i = 0; i < count; ++i) {
        // value(i) yields an empty name, or a width of 0 below, when a list is shorter than count,
        // so short lists are accepted.
        auto* item = new QTableWidgetItem(names.value(i));
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        item->setToolTip(names.value(i));  // the whole header, when it shows shortened
        setHorizontalHeaderItem(i, item);
        setColumnWidth(i, widths.value(i));
    }
    setShowGrid(true);                                        // grid lines
    setSelectionBehavior(QAbstractItemView::SelectRows);      // full-row select
    // The widths given are where the columns start; they then share the
    // list's width by what their headers and texts need.
    FitColumnWidths();
}

void CSortListCtrl::AddRow(const QStringList& texts) {
    const int n = rowCount();
    insertRow(n);
    // Surplus texts are dropped. Cells without a text get no item, which ItemText reads as an
    // empty string. The row goes to the end whatever the current sort; only a header click sorts.
    for (int i = 0; i < texts.size() && i < columnCount(); ++i) setItem(n, i, new QTableWidgetItem(texts[i]));
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    FitColumnWidths();
}

void CSortListCtrl::DeleteAllItems() {
    // This deletes the rows' items but leaves the sort column, direction and header arrow as they
    // were.
    setRowCount(0);
    FitColumnWidths();
}

QString CSortListCtrl::ItemText(int row, int column) const {
    const QTableWidgetItem* it = item(row, column);
    return it ? it->text() : QString();
}

int CSortListCtrl::CompareItems(int row1, int row2, CSortListCtrl* list) {
    // The leading :: is needed, as the plain name would find this member instead. toStdString
    // gives UTF-8, so the comparison works on bytes.
    return ::CompareItems(list->ItemText(row1, list->m_sortColumn).toStdString(),
                          list->ItemText(row2, list->m_sortColumn).toStdString(), list->m_bAscending != 0);
}

void CSortListCtrl::OnColumnClick(int column) {
    // From the initial column -1, a click on column 2 gives (2, 1) and a second click (2, 0). The
    // members must be written back before SortItems, whose comparisons read them.
    SortState state{m_sortColumn, m_bAscending};
    state.OnColumnClick(column);
    m_sortColumn = state.m_sortColumn;
    m_bAscending = state.m_bAscending;
    m_header->SetSortArrow(m_sortColumn, m_bAscending != 0);
    FitColumnWidths();  // the sorted header needs room for its arrow
    SortItems();
}

void CSortListCtrl::SortItems() {
    const int rows = rowCount(), cols = columnCount();
    // order[r] is the old index of the row that moves to r. The comparisons read the table's
    // texts, so the order must be complete before an item is taken out.
    std::vector<int> order = SortRows(rows, [this](int a, int b) { return CompareItems(a, b, this); });
    // Take every row out and put them back in the new order.
    std::vector<std::vector<QTableWidgetItem*>> taken(rows, std::vector<QTableWidgetItem*>(cols));
    // takeItem hands over ownership without deleting. Emptying every cell first matters because
    // setItem deletes an item already in its place.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) taken[r][c] = takeItem(r, c);
    // With order {2, 0, 1}, new row 0 receives old row 2. Cells that had no item stay without one.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (taken[order[r]][c]) setItem(r, c, taken[order[r]][c]);
    viewport()->update();
}

QString CSortListCtrl::TableText() const {
    QStringList lines;
    QStringList header;
    for (int c = 0; c < columnCount(); ++c) header << (horizontalHeaderItem(c) ? horizontalHeaderItem(c)->text() : QString());
    lines << header.join('\t');
    const bool selected = !selectionModel()->selectedRows().isEmpty();
    for (int r = 0; r < rowCount(); ++r) {
        if (selected && !selectionModel()->isRowSelected(r, QModelIndex())) continue;
        QStringList cells;
        for (int c = 0; c < columnCount(); ++c) cells << ItemText(r, c);
        lines << cells.join('\t');
    }
    return lines.join('\n') + '\n';
}

void CSortListCtrl::MarkRow(const QString& name, const QString& toolTip) {
    for (int r = 0; r < rowCount(); ++r) {
        // Each row whose first cell equals name is marked, duplicates included. The others get the
        // plain font, no tool tip and no icon, which clears an earlier mark.
        const bool marked = !name.isEmpty() && ItemText(r, 0) == name;
        for (int c = 0; c < columnCount(); ++c) {
            QTableWidgetItem* it = item(r, c);
            if (it == nullptr) continue;
            QFont f = font();
            f.setBold(marked);
            it->setFont(f);
            it->setToolTip(marked ? toolTip : QString());
        }
        if (QTableWidgetItem* first = item(r, 0)) first->setIcon(marked ? StarIcon() : QIcon());
    }
    // Bold text and the star take more room, so the widths are measured again.
    FitColumnWidths();
}
