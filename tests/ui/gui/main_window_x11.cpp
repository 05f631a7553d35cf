// The application on a real X server (Xvfb, with and without a window
// manager), looked at through the screen itself rather than through the
// widgets' own pictures: what the server shows is what a user sees.
//
// - During one long correctness pass of BF the progress window's text is on
//   the screen, its bar moves, the main window paints itself again when a
//   window that covered it goes, and Cancel ends the test within a second,
//   keeping what finished and saying it was cancelled.
// - After a test of the wizard's eleven algorithms, no two chart names
//   overlap, at the default size and enlarged.
// - With each algorithm in a process of its own, one that runs out of its
//   memory limit ends in a row that says so, the others run on, and the line
//   under the list says the test did not finish every algorithm.
// - The result list sorts its figures as numbers, shows every column with
//   eight rows and more, and draws its sorted header like the others.
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include "registry/registry.h"
#include "tests/support/gui/gui_support.h"
#include "ui/dlg_flash.h"
#include "ui/graph_ctrl.h"
#include "ui/main_app.h"
#include "ui/main_dlg.h"
#include "ui/page_one.h"
#include "ui/page_three.h"
#include "ui/page_two.h"
#include "ui/wizard.h"
#include "ui/sort_list_ctrl.h"
#include "ui/sort_list_logic.h"

using namespace guitest;

namespace {

constexpr int kLong = 120000;  // ms: generous, for a loaded two-core machine

QRect GlobalRect(QWidget* w, const QRect& local) { return QRect(w->mapToGlobal(local.topLeft()), local.size()); }
QRect GlobalRect(QWidget* w) { return GlobalRect(w, w->rect()); }

QString Shot(const QString& name) { return SaveScreen("x11_" + name + "_" + DisplayKind()); }

// What the X server says about a window (xprop), "" when that tool is missing.
QString XProp(QWidget* w, const QString& property) {
    const QString tool = QStandardPaths::findExecutable("xprop");
    if (tool.isEmpty()) return QString();
    QProcess p;
    p.start(tool, {"-id", QString::number(w->winId()), property});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A click where the user would click: through the X server when xdotool is
// there, else as a Qt event.
void UserClick(QWidget* w, QPoint local = QPoint(-1, -1)) {
    if (local.x() < 0) local = w->rect().center();
    if (!XClick(w->mapToGlobal(local))) QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, local);
}

QStringList Column(CSortListCtrl& list, int column) {
    QStringList out;
    for (int r = 0; r < list.rowCount(); ++r) out << list.ItemText(r, column);
    return out;
}

// The names under a chart's bars.
std::vector<ChartPrimitive> ChartNames(const CGraphCtrl& chart) {
    std::vector<ChartPrimitive> out;
    for (const ChartPrimitive& p : chart.Layout().GridLayer().items)
        if (p.kind == ChartPrimitive::Text && !p.title.empty()) out.push_back(p);
    return out;
}

bool Overlap(const ChartRect& a, const ChartRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Every text of the chart, names included, against every other.
void CheckNoTextOverlaps(const CGraphCtrl& chart, const char* which) {
    std::vector<ChartPrimitive> texts;
    for (const ChartPrimitive& p : chart.Layout().GridLayer().items)
        if (p.kind == ChartPrimitive::Text) texts.push_back(p);
    for (size_t a = 0; a < texts.size(); ++a)
        for (size_t b = a + 1; b < texts.size(); ++b)
            QVERIFY2(!Overlap(texts[a].box, texts[b].box),
                     qPrintable(QString("%1: '%2' and '%3'")
                                    .arg(which, QString::fromStdString(texts[a].text),
                                         QString::fromStdString(texts[b].text))));
}

// The screen shows widget as it paints itself now (a window over it, an
// unpainted area or a picture of an earlier state would differ).
bool OnScreenAsPainted(QWidget* w, const QRect& local) {
    const QImage painted = w->grab(local).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage screen = ScreenImage(GlobalRect(w, local));
    return DifferentShare(painted, screen, 4) < 0.002;
}

}  // namespace

class MainWindowX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        CMainApp::SetUpFonts();
        CMainApp::SetUpTranslations();
        QVERIFY2(QGuiApplication::platformName() == "xcb", "these tests run on an X server");
    }
    void init() {
        m_root.reset(new guitest::TempRoot);
        m_watchdog.reset(new Watchdog(900));
    }
    void cleanup() {
        CloseAllModals();
        m_watchdog.reset();
        m_root.reset();
    }

    void testProgressWindowAndMainWindowPaintDuringALongScan() {
        CMainDlg dlg;
        dlg.OnInitDialog();
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg, kLong));
        // BOM passes quickly; BF's one pass over 2 MB with 1000 keywords
        // reports nothing for half a minute and more.
        RunSettings(dlg, {1021, 1022}, "1000", "2");
        QVERIFY(!QTest::currentTestFailed());

        bool checked = false;
        QElapsedTimer sinceCancel;
        QTimer::singleShot(0, [&] {
            // On the interface thread, while the steps run on theirs.
            auto during = [&] {
                QVERIFY(QTest::qWaitFor(
                    [&] {
                        CDlgFlash* p = dlg.Progress();
                        return p != nullptr && p->isVisible() && p->Text() == "算法 BF 正在扫描，请等待...";
                    },
                    kLong));
                CDlgFlash* progress = dlg.Progress();
                QVERIFY(QTest::qWaitForWindowExposed(progress, kLong));
                QCOMPARE(progress->windowModality(), Qt::WindowModal);
                QVERIFY(!(progress->windowFlags() & Qt::WindowSystemMenuHint));
                QVERIFY(progress->windowFlags() & Qt::FramelessWindowHint);
                QVERIFY(progress->windowTitle().trimmed().isEmpty());
                QVERIFY(dlg.Busy());

                // Its text is on the screen, as painted: not one flat colour.
                QLabel* message = progress->MessageLabel();
                QVERIFY(QTest::qWaitFor([&] { return OnScreenAsPainted(message, message->rect()); }, kLong));
                QVERIFY(ColourCount(ScreenImage(GlobalRect(progress))) > 8);
                QVERIFY(ColourCount(ScreenImage(GlobalRect(message))) > 4);
                QVERIFY(ColourCount(ScreenImage(GlobalRect(progress->Bar()))) > 2);
                // The bar moves although the pass reports nothing: its pixels
                // on the screen change from one moment to the next.
                const QImage bar = ScreenImage(GlobalRect(progress->Bar()));
                QVERIFY(QTest::qWaitFor(
                    [&] { return DifferentShare(bar, ScreenImage(GlobalRect(progress->Bar())), 8) > 0.01; }, 5000));
                Shot("progress_bar_mid_scan");
                // Once the speed on the first bytes is known, the share is
                // estimated and what remains is said beside the time.
                QVERIFY(QTest::qWaitFor([&] { return progress->Bar()->maximum() > 0; }, kLong));
                QVERIFY2(progress->Bar()->format().startsWith(QStringLiteral("约 ")),
                         qPrintable(progress->Bar()->format()));
                QVERIFY2(progress->ElapsedLabel()->text().contains(QStringLiteral("预计还需")),
                         qPrintable(progress->ElapsedLabel()->text()));
                QVERIFY(QTest::qWaitFor([&] { return OnScreenAsPainted(progress, progress->rect()); }, kLong));
                Shot("progress_bar_estimate");
                // The elapsed time moves on while the scan runs.
                const QString before = progress->ElapsedLabel()->text();
                QVERIFY(QTest::qWaitFor([&] { return progress->ElapsedLabel()->text() != before; }, kLong));
                QCOMPARE(progress->AlgorithmLabel()->text(), QStringLiteral("第 2 / 2 个算法"));
                // No title text, and the window manager is told to draw no
                // decorations at all (so neither menu nor buttons).
                const QString name = XProp(progress, "_NET_WM_NAME");
                QVERIFY2(name.isEmpty() || name.endsWith("= \" \""), qPrintable(name));
                const QString hints = XProp(progress, "_MOTIF_WM_HINTS");
                if (!hints.isEmpty()) {
                    const QStringList fields = hints.section('=', 1).split(',', Qt::SkipEmptyParts);
                    QVERIFY2(fields.size() >= 3, qPrintable(hints));
                    QVERIFY2(fields[0].trimmed().toUInt(nullptr, 16) & 2, qPrintable(hints));  // decorations given
                    QCOMPARE(fields[2].trimmed().toUInt(nullptr, 16), 0u);                    // and none
                }
                Shot("progress_window");

                // A window over the speed chart, then gone: the main window
                // paints the uncovered part again at once, mid-scan. (The
                // chart, not its group: the progress window may overlap the
                // group's foot.)
                QWidget* group = &dlg.SpeedChart();
                QVERIFY(QTest::qWaitFor([&] { return OnScreenAsPainted(group, group->rect()); }, kLong));
                QWidget cover(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                                           Qt::WindowStaysOnTopHint);
                cover.setAutoFillBackground(true);
                QPalette magenta;
                magenta.setColor(QPalette::Window, QColor(255, 0, 255));
                cover.setPalette(magenta);
                cover.setGeometry(GlobalRect(group));
                cover.show();
                QVERIFY(QTest::qWaitFor(
                    [&] { return ShareOf(ScreenImage(GlobalRect(group)), qRgb(255, 0, 255)) > 0.9; }, kLong));
                Shot("main_window_covered");
                cover.hide();
                QVERIFY(QTest::qWaitFor([&] { return OnScreenAsPainted(group, group->rect()); }, kLong));
                QCOMPARE(ShareOf(ScreenImage(GlobalRect(group)), qRgb(255, 0, 255)), 0.0);
                QVERIFY(dlg.Busy());  // still scanning
                QVERIFY(dlg.Progress() != nullptr && dlg.Progress()->isVisible());
                Shot("main_window_uncovered");

                // Cancel: the pass that runs ends at once.
                QVERIFY(dlg.Busy());
                sinceCancel.start();
                UserClick(progress->CancelButton());
                QVERIFY(QTest::qWaitFor([&] { return progress->CancelRequested(); }, kLong));
                QCOMPARE(progress->CancelButton()->text(), QStringLiteral("正在停止..."));
                checked = true;
            };
            during();
            // Whatever failed above, the test must end.
            if (dlg.Progress() != nullptr) dlg.Progress()->OnCancel();
        });
        QTest::mouseClick(dlg.findChild<QPushButton*>("1003"), Qt::LeftButton);
        const qint64 cancelMs = sinceCancel.elapsed();
        QVERIFY(checked);
        QVERIFY(!dlg.Busy());
        QVERIFY(dlg.Progress() == nullptr);
        qInfo("the test ended %lld ms after Cancel", static_cast<long long>(cancelMs));
        QVERIFY2(cancelMs < 1000, qPrintable(QString("the test ended %1 ms after Cancel").arg(cancelMs)));

        // BOM's row, bar and file stay; the cancelled BF has none.
        CSortListCtrl& list = dlg.ResultList();
        QCOMPARE(Column(list, 0), QStringList({"BOM"}));
        QVERIFY2(dlg.ListState()->text().startsWith("测试已取消：完成 1 / 2 个算法"), qPrintable(dlg.ListState()->text()));
        QVERIFY(!dlg.ListState()->text().contains("测试完成"));
        QCOMPARE(ChartNames(dlg.SpeedChart()).size(), size_t(1));
        const QStringList files = QDir(m_root->File("test_result/key")).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(files.size(), 1);
        QVERIFY(files[0].startsWith("gn_BOM_256_"));
        QVERIFY(QTest::qWaitFor([&] { return OnScreenAsPainted(&dlg, dlg.rect()); }, kLong));
        Shot("after_cancel");
    }

    void testElevenAlgorithmsChartsAndList() {
        CMainDlg dlg;
        dlg.OnInitDialog();
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg, kLong));
        // 300 keywords: BF's speed is then well under a hundredth of the others'.
        RunSettings(dlg, {1019, 1020, 1021, 1015, 1027, 1017, 1018, 1023, 1022}, "300", "1");
        QVERIFY(!QTest::currentTestFailed());
        // The two boxes the wizard shows disabled arrive through the selection.
        dlg.Params().m_algIds = {ALG_AC,  ALG_BOM, ALG_DTM,        ALG_GMSM,     ALG_SOG2, ALG_IWM,
                                 ALG_WM,  ALG_COM, ALG_GROUPMATCH, ALG_URLMATCH, ALG_BF};
        QTest::mouseClick(dlg.findChild<QPushButton*>("1003"), Qt::LeftButton);
        QVERIFY(QApplication::activeModalWidget() == nullptr);  // no failure message
        CSortListCtrl& list = dlg.ResultList();
        QCOMPARE(list.rowCount(), 11);
        QCOMPARE(dlg.ListState()->text(), QStringLiteral("测试完成：11 个算法"));

        for (CGraphCtrl* chart : {&dlg.SpeedChart(), &dlg.MemChart()}) {
            QCOMPARE(ChartNames(*chart).size(), size_t(11));
            CheckNoTextOverlaps(*chart, "default size");
            // The chart stays inside its group's frame.
            QWidget* group = chart == &dlg.SpeedChart() ? static_cast<QWidget*>(dlg.SpeedGroup()) : dlg.MemGroup();
            QVERIFY(group->contentsRect().contains(QRect(chart->mapTo(group, QPoint()), chart->size())));
            QVERIFY(QTest::qWaitFor([&] { return OnScreenAsPainted(chart, chart->rect()); }, kLong));
        }
        // The log scale is offered: BF's bar, a sliver beside the others,
        // stands a decade or more tall on it.
        QVERIFY(dlg.SpeedChart().LogScaleUseful());
        QVERIFY(dlg.SpeedLogBox()->isVisible());
        const auto bfBarHeight = [&] {  // the last bar's
            int height = -1;
            for (const ChartPrimitive& p : dlg.SpeedChart().Layout().PlotLayer().items)
                if (p.kind == ChartPrimitive::Fill && p.color == ChartRgb(0, 255, 255)) height = p.rect.bottom - p.rect.top;
            return height;
        };
        const int linear = bfBarHeight();
        UserClick(dlg.SpeedLogBox(), QPoint(8, dlg.SpeedLogBox()->height() / 2));
        QVERIFY(QTest::qWaitFor([&] { return dlg.SpeedChart().LogScale(); }, kLong));
        QVERIFY(dlg.SpeedChart().Layout().Axis().log);
        QVERIFY2(bfBarHeight() > linear, qPrintable(QString("%1 %2").arg(bfBarHeight()).arg(linear)));
        CheckNoTextOverlaps(dlg.SpeedChart(), "log scale");
        QVERIFY(QTest::qWaitFor([&] { return OnScreenAsPainted(&dlg, dlg.rect()); }, kLong));
        Shot("eleven_algorithms_log_scale");
        UserClick(dlg.SpeedLogBox(), QPoint(8, dlg.SpeedLogBox()->height() / 2));
        QVERIFY(QTest::qWaitFor([&] { return !dlg.SpeedChart().LogScale(); }, kLong));
        // With eleven rows every column shows, and no scroll bar hides a row.
        QVERIFY(!list.horizontalScrollBar()->isVisible());
        const int last = list.horizontalHeader()->sectionViewportPosition(5) + list.horizontalHeader()->sectionSize(5);
        QVERIFY(last <= list.viewport()->width());
        for (int c = 0; c < list.columnCount(); ++c) {
            const QString shown = list.Header()->ShownText(c);
            const QString whole = list.horizontalHeaderItem(c)->text();
            QVERIFY2(shown == whole || (shown.endsWith(QChar(0x2026)) && whole.startsWith(shown.chopped(1))),
                     qPrintable(shown));
        }
        Shot("eleven_algorithms");

        // Larger: the charts and the list take the room; names stand whole.
        dlg.move(0, 0);
        dlg.resize(1200, 740);
        QVERIFY(QTest::qWaitFor([&] { return dlg.width() >= 1100 && dlg.SpeedChart().width() > 500; }, kLong));
        for (CGraphCtrl* chart : {&dlg.SpeedChart(), &dlg.MemChart()}) {
            CheckNoTextOverlaps(*chart, "enlarged");
            for (const ChartPrimitive& p : ChartNames(*chart)) QCOMPARE(p.text, p.title);
            QVERIFY(QTest::qWaitFor([&] { return OnScreenAsPainted(chart, chart->rect()); }, kLong));
        }
        for (int c = 0; c < list.columnCount(); ++c)
            QCOMPARE(list.Header()->ShownText(c), list.horizontalHeaderItem(c)->text());
        // Each summary value on its label's line.
        for (int id = 1040; id <= 1043; ++id) {
            QLabel* value = dlg.SummaryLabel(id);
            QLabel* label = nullptr;
            for (QLabel* l : value->parentWidget()->findChildren<QLabel*>())
                if (l != value && l->objectName().isEmpty() && std::abs(l->geometry().center().y() - value->geometry().center().y()) < 3 &&
                    l->x() < value->x())
                    label = l;
            QVERIFY2(label != nullptr, "a value without a label beside it");
            QCOMPARE(label->geometry().center().y(), value->geometry().center().y());
        }
        QVERIFY(QTest::qWaitFor([&] { return OnScreenAsPainted(&dlg, dlg.rect()); }, kLong));
        Shot("eleven_algorithms_large");
    }

    void testIsolatedAlgorithmOutOfMemoryKeepsTheOthers() {
        CMainDlg dlg;
        dlg.OnInitDialog();
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg, kLong));
        // Keywords up to 100000 bytes: AC's automaton outgrows the limit in
        // its Init, while WM (15 MB by its own count) and BF stay far below
        // it. The limit holds what each Init adds to the resident set, not
        // what the application held before (hundreds of MB here).
        constexpr int memLimitMB = 256;
        OnModal<CWizard>([](CWizard* w) {
            QVERIFY(QTest::qWaitForWindowExposed(w, kLong));
            ChooseAlgorithms(w, {1019, 1020, 1022});
            auto* two = w->findChild<CPageTwo*>();
            const std::pair<int, const char*> edits[] = {
                {IDC_KEY_NUM, "200"}, {IDC_KEY_LEN_MAX, "100000"}, {IDC_FREQ_RATIO, "0"}, {IDC_DATA_LEN, "1"}};
            for (auto [id, text] : edits) two->findChild<QLineEdit*>(QString::number(id))->setText(text);
            Click(w->button(QWizard::NextButton));
            auto* three = w->findChild<CPageThree*>();
            QCOMPARE(w->currentPage(), three);
            Click(three->findChild<QCheckBox*>(QString::number(IDC_ISOLATE)));
            three->findChild<QLineEdit*>(QString::number(IDC_TIME_LIMIT))->setText("300");
            three->findChild<QLineEdit*>(QString::number(IDC_MEM_LIMIT))->setText(QString::number(memLimitMB));
            QVERIFY(QTest::qWaitFor([&] { return OnScreenAsPainted(w, w->rect()); }, kLong));
            Shot("wizard_page_three");
            Click(w->button(QWizard::FinishButton));
            QVERIFY(!w->isVisible());
        });
        QTest::mouseClick(dlg.findChild<QPushButton*>("1"), Qt::LeftButton);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(dlg.Params().m_isolate);
        QCOMPARE(dlg.Params().m_memLimitMB, memLimitMB);

        QTest::mouseClick(dlg.findChild<QPushButton*>("1003"), Qt::LeftButton);
        QVERIFY(QApplication::activeModalWidget() == nullptr);  // no failure message
        CSortListCtrl& list = dlg.ResultList();
        QCOMPARE(Column(list, 0), QStringList({"AC", "WM", "BF"}));
        const QString state = QString("out of memory above %1 MB").arg(memLimitMB);
        QCOMPARE(list.ItemText(0, 1), state);
        for (int c : {2, 3, 4}) QCOMPARE(list.ItemText(0, c), QStringLiteral("-"));
        for (int r : {1, 2}) {
            const QString speed = list.ItemText(r, 2);
            QVERIFY2(IsNumber(speed.toStdString()) && speed.toDouble() > 0,
                     qPrintable(list.ItemText(r, 0) + ": " + list.ItemText(r, 1) + " " + speed));
        }
        QCOMPARE(dlg.ListState()->text(), QStringLiteral("测试结束：完成 2 / 3 个算法，1 个未完成"));
        // Only the finished ones have bars: AC has no figure to draw.
        for (CGraphCtrl* chart : {&dlg.SpeedChart(), &dlg.MemChart()}) {
            QStringList names;
            for (const ChartPrimitive& p : ChartNames(*chart)) names << QString::fromStdString(p.title);
            QCOMPARE(names, QStringList({"WM", "BF"}));
        }
        // The whole state is on the screen, not cut by its column.
        QVERIFY(!list.horizontalScrollBar()->isVisible());
        const QFontMetrics fm(list.font());
        QVERIFY(list.horizontalHeader()->sectionSize(1) >= fm.horizontalAdvance(state));
        // The others' result files are written; the failed one has none.
        const QStringList files = QDir(m_root->File("test_result/key")).entryList(QDir::Files);
        QCOMPARE(files.size(), 2);
        for (const QString& f : files) QVERIFY2(!f.contains("_AC_"), qPrintable(f));
        QVERIFY(QTest::qWaitFor([&] { return OnScreenAsPainted(&dlg, dlg.rect()); }, kLong));
        Shot("isolated_out_of_memory");
    }

    void testListSortsFiguresAsNumbers() {
        CMainDlg dlg;
        dlg.OnInitDialog();
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg, kLong));
        CSortListCtrl& list = dlg.ResultList();
        // A test's rows, eight of them, as the steps add them.
        const QList<QStringList> rows = {
            {"AC", "0.030", "154.108", "1.500", "20"},  {"BOM", "0.000", "250.425", "0.571", "20"},
            {"DTM", "0.004", "182.127", "0.018", "20"}, {"GMSM", "0.022", "38.527", "0.325", "20"},
            {"SOG2", "0.000", "62.521", "0.261", "20"}, {"IWM", "0.000", "38.475", "0.190", "20"},
            {"WM", "0.022", "41.681", "1.252", "20"},   {"BF", "0.000", "0.147", "0.000", "20"},
        };
        for (const QStringList& r : rows) list.AddRow(r);
        QVERIFY(QTest::qWaitFor([&] { return OnScreenAsPainted(&list, list.rect()); }, kLong));
        QVERIFY(!list.horizontalScrollBar()->isVisible());
        const int last = list.horizontalHeader()->sectionViewportPosition(4) + list.horizontalHeader()->sectionSize(4);
        QVERIFY(last <= list.viewport()->width());

        // The speed column's header, clicked on the screen.
        QHeaderView* header = list.horizontalHeader();
        UserClick(header->viewport(), QPoint(header->sectionViewportPosition(2) + 12, header->height() / 2));
        QVERIFY(QTest::qWaitFor([&] { return list.m_sortColumn == 2; }, kLong));
        const QStringList speeds = Column(list, 2);
        QCOMPARE(speeds, QStringList({"0.147", "38.475", "38.527", "41.681", "62.521", "154.108", "182.127",
                                      "250.425"}));
        QVERIFY(speeds.indexOf("38.527") < speeds.indexOf("250.425"));
        QVERIFY(QTest::qWaitFor([&] { return OnScreenAsPainted(&list, list.rect()); }, kLong));

        // The sorted item's face is the others': compare a strip inside each
        // item's left margin, where neither text nor arrow is drawn.
        const QImage face = ScreenImage(GlobalRect(header->viewport()));
        const int b = header->height() / 4;
        auto strip = [&](int section) {
            return face.copy(header->sectionViewportPosition(section) + 2, 2, std::max(b - 3, 1), header->height() - 4);
        };
        for (int c : {0, 1, 3, 4}) QVERIFY2(DifferentShare(strip(2), strip(c), 6) == 0.0, qPrintable(QString::number(c)));
        Shot("list_sorted_by_speed");
    }

    void testMessageBoxWizardAndBrowseDialogOnScreen() {
        CMainDlg dlg;
        dlg.OnInitDialog();
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg, kLong));
        OnModal<QMessageBox>([](QMessageBox* box) {
            QVERIFY(QTest::qWaitForWindowExposed(box, kLong));
            QVERIFY(QTest::qWaitFor([&] { return OnScreenAsPainted(box, box->rect()); }, kLong));
            const QFontMetrics fm(box->font());
            QVERIFY(box->width() >= fm.horizontalAdvance(box->text()));
            QVERIFY(box->width() >= fm.horizontalAdvance(box->windowTitle()) + 4 * fm.height());
            Shot("message_box");
            box->accept();
        });
        QTest::mouseClick(dlg.findChild<QPushButton*>("1003"), Qt::LeftButton);
        QVERIFY(!QTest::currentTestFailed());

        OnModal<CWizard>([](CWizard* w) {
            QVERIFY(QTest::qWaitForWindowExposed(w, kLong));
            QVERIFY(QTest::qWaitFor([&] { return OnScreenAsPainted(w, w->rect()); }, kLong));
            Shot("wizard_page_one");
            // Beside the eleven boxes, the list of every other algorithm,
            // each entry shown whole without scrolling.
            auto* one = w->findChild<CPageOne*>();
            QListWidget* others = one->OtherList();
            QVERIFY(others->isVisible());
            const std::vector<int> otherIds = OtherAlgorithms();
            QCOMPARE(others->count(), static_cast<int>(otherIds.size()));
            const QRect listRect = GlobalRect(others);
            for (int i = 0; i < kAlgorithmBoxCount; ++i) {
                QCheckBox* box = one->Box(AlgorithmBoxes()[i].controlId);
                QVERIFY2(GlobalRect(box).right() < listRect.left(), AlgorithmBoxes()[i].label);
            }
            for (int row = 0; row < others->count(); ++row) {
                QListWidgetItem* item = others->item(row);
                QCOMPARE(item->text(), QString::fromStdString(OtherAlgorithmLabel(otherIds[row])));
                const QRect r = others->visualItemRect(item);
                QVERIFY2(others->viewport()->rect().contains(r), qPrintable(item->text()));
                QVERIFY2(r.width() >= others->fontMetrics().horizontalAdvance(item->text()), qPrintable(item->text()));
            }
            QVERIFY(GlobalRect(w).contains(listRect));
            Click(w->findChild<CPageOne*>()->Box(1022));
            Click(w->button(QWizard::NextButton));
            auto* two = w->findChild<CPageTwo*>();
            // A value outside its range: refused, naming the field and the range.
            two->findChild<QLineEdit*>(QString::number(IDC_FREQ_RATIO))->setText("-5");
            OnModal<QMessageBox>([](QMessageBox* box) {
                QVERIFY(QTest::qWaitForWindowExposed(box, kLong));
                QCOMPARE(box->text(), QStringLiteral("高频比例无效！请填 0 到 100%。"));
                QVERIFY(QTest::qWaitFor([&] { return OnScreenAsPainted(box, box->rect()); }, kLong));
                Shot("wizard_refuses_out_of_range");
                box->accept();
            });
            Click(w->button(QWizard::FinishButton));
            QVERIFY(w->isVisible());
            two->findChild<QLineEdit*>(QString::number(IDC_FREQ_RATIO))->setText("80");
            Click(two->findChild<QRadioButton*>(QString::number(IDC_REAL)));
            QVERIFY(QTest::qWaitFor([&] { return OnScreenAsPainted(w, w->rect()); }, kLong));
            Shot("wizard_page_two");
            OnModal<QFileDialog>([](QFileDialog* f) {
                QVERIFY(QTest::qWaitForWindowExposed(f, kLong));
                QVERIFY(QTest::qWaitFor([&] { return OnScreenAsPainted(f, f->rect()); }, kLong));
                Shot("browse_dialog");
                f->reject();
            });
            QTest::mouseClick(two->findChild<QPushButton*>(QString::number(IDC_BROWSE_KEY)), Qt::LeftButton);
            Click(w->button(QWizard::CancelButton));
        });
        QTest::mouseClick(dlg.findChild<QPushButton*>("1"), Qt::LeftButton);
        QVERIFY(!QTest::currentTestFailed());
    }

private:
    std::unique_ptr<guitest::TempRoot> m_root;
    std::unique_ptr<Watchdog> m_watchdog;
};

QTEST_MAIN(MainWindowX11)
#include "main_window_x11.moc"
