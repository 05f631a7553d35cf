// The charts on a screen of twice the usual pixel density: their layers have
// the screen's pixels, not an enlarged picture of a low-resolution one.
#include <QTest>

#include "tests/support/gui/gui_support.h"
#include "ui/graph_ctrl.h"
#include "ui/main_app.h"
#include "ui/main_dlg.h"

using namespace guitest;

class HiDpiGui : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { CMainApp::SetUpFonts(); }

    void testChartLayersHaveTheScreensPixels() {
        guitest::TempRoot root;
        CMainDlg dlg;
        dlg.OnInitDialog();
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.devicePixelRatioF(), 2.0);
        QCOMPARE(dlg.size(), QSize(642, 409));  // in device-independent pixels
        CGraphCtrl& chart = dlg.SpeedChart();
        dlg.m_barNames = {"BOM", "BF"};
        chart.DrawBars({250.425, 0.147}, 2, dlg.m_barNames, "");
        const QImage shown = chart.Composed();
        QCOMPARE(shown.devicePixelRatio(), 2.0);
        QCOMPARE(shown.size(), chart.ClientRect().size() * 2);
        // The bar's colour at device pixels inside the first bar.
        const CGraphLayout& layout = chart.Layout();
        ChartRect bar;
        for (const ChartPrimitive& p : layout.PlotLayer().items)
            if (p.kind == ChartPrimitive::Fill && p.color == ChartRgb(0, 255, 255)) {
                bar = p.rect;
                break;
            }
        QVERIFY(bar.right > bar.left);
        const QPoint inside(bar.left + bar.right, bar.bottom * 2 - 3);  // (left + right) / 2, device pixels
        QCOMPARE(shown.pixel(inside) & 0xffffff, 0x00ffffu);
        // A one-pixel grid dot takes 2 x 2 device pixels.
        const int y = layout.m_rcPlot.top + (layout.m_rcPlot.bottom - layout.m_rcPlot.top) / 4;
        const int x = layout.m_rcPlot.left;
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) QCOMPARE(shown.pixel(2 * x + dx, 2 * y + dy) & 0xffffff, 0xc0c0ffu);
        SaveScreenshot(&dlg, "main_window_hidpi");
    }
};

int main(int argc, char** argv) {
    // Before the application exists: every screen at twice the density.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    HiDpiGui test;
    return QTest::qExec(&test, argc, argv);
}

#include "hidpi_gui.moc"
