// The result list on its own: header clicks sort through the list's
// comparison (numbers for columns of figures, bytes otherwise) and toggle.
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include "tests/support/gui/gui_support.h"
#include "ui/app_icon.h"
#include "ui/main_app.h"
#include "ui/sort_list_ctrl.h"

using namespace guitest;

class SortListGui : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { CMainApp::SetUpFonts(); }

    void testHeaderClicksSortAndToggle() {
        CSortListCtrl list;
        list.resize(420, 160);
        list.InitColumns({"算法", "匹配速度(MB/s)", "匹配次数"}, {81, 81, 81}, 3);
        list.AddRow({"BOM", "9.000", "9"});
        list.AddRow({"BF", "10.000", "100"});
        list.AddRow({"AC", "1.500", "10"});
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // The columns share the list's width exactly: no horizontal scroll bar.
        auto widths = [&] {
            int sum = 0;
            for (int c = 0; c < list.columnCount(); ++c) sum += list.columnWidth(c);
            return sum;
        };
        QCOMPARE(widths(), list.viewport()->width());
        QVERIFY(!list.horizontalScrollBar()->isVisible());
        QVERIFY(list.showGrid());
        QCOMPARE(list.selectionBehavior(), QAbstractItemView::SelectRows);

        auto click = [&](int column) {
            QHeaderView* h = list.horizontalHeader();
            QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(h->sectionViewportPosition(column) + 5, h->height() / 2));
        };
        auto column = [&](int c) {
            QStringList out;
            for (int r = 0; r < list.rowCount(); ++r) out << list.ItemText(r, c);
            return out;
        };

        click(2);
        QCOMPARE(column(2), QStringList({"9", "10", "100"}));
        QCOMPARE(column(0), QStringList({"BOM", "AC", "BF"}));
        click(2);
        QCOMPARE(column(2), QStringList({"100", "10", "9"}));
        click(1);  // figures sort as numbers too
        QCOMPARE(column(1), QStringList({"1.500", "9.000", "10.000"}));
        QCOMPARE(list.m_sortColumn, 1);
        QCOMPARE(list.Header()->m_sortColumn, 1);
        QCOMPARE(list.Header()->m_bAscending, 1);
        SaveScreenshot(&list, "result_list_sorted");

        // The raised arrow of the ascending column: each stroke stops one
        // pixel short of its last point, so the shadow stroke leaves the
        // pixel above the apex and the highlight stroke its last corner alone.
        {
            QHeaderView* h = list.horizontalHeader();
            const QImage header = h->viewport()->grab().toImage();
            const int r = h->sectionViewportPosition(1) + h->sectionSize(1);
            const int d = h->height();
            const int b = d / 4;
            // The item's face, where nothing is drawn on it: the same row
            // near the right end of an unsorted item.
            const int r0 = h->sectionViewportPosition(0) + h->sectionSize(0);
            auto face = [&](int y) { return header.pixel(r0 - 2 * b, y); };
            const QRgb light = h->palette().light().color().rgb();
            QCOMPARE(header.pixel(r - b, d - b - 1), light);                     // right foot
            QCOMPARE(header.pixel(r - 2 * b, b - 1), face(b - 1));               // shadow's end
            QCOMPARE(header.pixel(r - 3 * b - 2, d - b - 1), face(d - b - 1));   // highlight's end
        }

        // Many rows: a vertical scroll bar, and still every column in view.
        for (int i = 0; i < 12; ++i) list.AddRow({"X" + QString::number(i), "1.000", "1"});
        QVERIFY(QTest::qWaitFor([&] { return list.verticalScrollBar()->isVisible(); }));
        QCOMPARE(widths(), list.viewport()->width());
        QVERIFY(!list.horizontalScrollBar()->isVisible());
        for (int i = 0; i < 12; ++i) list.removeRow(list.rowCount() - 1);

        // Rows added later are appended unsorted until the next click.
        list.AddRow({"WM", "0.500", "1"});
        QCOMPARE(list.ItemText(3, 0), QStringLiteral("WM"));
        list.DeleteAllItems();
        QCOMPARE(list.rowCount(), 0);
        QCOMPARE(list.m_sortColumn, 1);  // the sort survives emptying
    }

    void testApplicationIconIsDrawn() {
        const QIcon icon = VelmarkIcon();
        QVERIFY(!icon.isNull());
        QLabel label;
        label.setPixmap(icon.pixmap(64, 64));
        label.resize(64, 64);
        const QImage image = icon.pixmap(64, 64).toImage();
        QCOMPARE(image.pixelColor(32, 32).alpha(), 255);
        QVERIFY(image.pixelColor(0, 0).alpha() < 255);  // rounded corners
        SaveScreenshot(&label, "app_icon");
    }
};

QTEST_MAIN(SortListGui)
#include "sort_list_gui.moc"
