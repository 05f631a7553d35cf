// The main window driven as a user would: Settings through the wizard
// (refusals, Back, Cancel, browsing for real files), Test of BOM and BF, a
// column sort, and the message of a Test without a selection.
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QMessageBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "registry/registry.h"
#include "tests/support/gui/gui_support.h"
#include "ui/dlg_flash.h"
#include "ui/graph_ctrl.h"
#include "ui/main_app.h"
#include "ui/main_dlg.h"
#include "ui/message_box.h"
#include "ui/page_one.h"
#include "ui/page_three.h"
#include "ui/page_two.h"
#include "ui/sort_list_ctrl.h"
#include "ui/wizard.h"

using namespace guitest;

namespace {

// The main window, remembering every progress text and the first progress
// window's picture.
class RecordingMainDlg : public CMainDlg {
public:
    // Grows over the dialog's whole life, one entry for each progress text shown. A test that
    // wants one command's texts alone clears the list first, as testBomAndBfFillTheListAndCharts
    // does, or compares the size before and after, as testCancelKeepsEverything does.
    QStringList progressTexts;
    // Belongs to the dialog object, so the picture is taken once per RecordingMainDlg and not once
    // per command.
    bool grabbed = false;
    // The base call has to come first, because the checks read the window it puts up. A failing
    // QVERIFY or QCOMPARE returns from this function only: the text then goes unrecorded and the
    // command under test carries on, while QtTest keeps the failure.
    void ShowProgress(const std::string& text) override {
        CMainDlg::ShowProgress(text);
        QVERIFY(Progress() != nullptr && Progress()->isVisible());
        QCOMPARE(Progress()->Text(), QString::fromStdString(text));
        progressTexts << QString::fromStdString(text);
        if (!grabbed) {
            grabbed = true;
            SaveScreenshot(Progress(), "progress_window");
        }
    }
};

// Controls are found by object name, which is the control id in decimal text. In the main window
// "1" opens Settings and "1003" starts the Test; on page two "1035" and "1043" browse for the
// keyword file and the data file. findChild gives null for an unknown name, and the callers use
// the result unchecked.
QPushButton* Button(QWidget* w, const char* id) { return w->findChild<QPushButton*>(id); }
// The overloads differ by page type, so each search stays below one page and the numeric id has to
// be unique only there.
QLineEdit* Edit(CPageTwo* p, int id) { return p->findChild<QLineEdit*>(QString::number(id)); }
QRadioButton* Radio(CPageTwo* p, int id) { return p->findChild<QRadioButton*>(QString::number(id)); }
QLineEdit* Edit(CPageThree* p, int id) { return p->findChild<QLineEdit*>(QString::number(id)); }
QCheckBox* Isolate(CPageThree* p) { return p->findChild<QCheckBox*>(QString::number(IDC_ISOLATE)); }

// Reads the rows from top to bottom as they stand now, so after a header click the result shows
// the sorted order.
QStringList Column(CSortListCtrl& list, int column) {
    QStringList out;
    for (int r = 0; r < list.rowCount(); ++r) out << list.ItemText(r, column);
    return out;
}

// The order of the result is fixed by the ids: [1] is the keyword length range, [2] the number of
// keywords and [3] the data length in MB with three decimals. The four texts stay empty until a
// Settings command has been finished.
QStringList Summary(CMainDlg& dlg) {
    QStringList out;
    for (int id = 1040; id <= 1043; ++id) out << dlg.SummaryLabel(id)->text();
    return out;
}

}  // namespace

// The tests share one pattern. A handler for a modal window is registered first, then the click
// that opens the window is sent; the click returns once the handler has closed the window and the
// command is done. A failed check inside a handler leaves just that lambda, so the test asks
// QTest::currentTestFailed() afterwards, before it relies on what the handler did.
class MainWindowGui : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this once before the first test and runs no test if it fails. The fonts must be
    // set before any window is built and measured, and the translations are what later gives the
    // browse dialog its Chinese Cancel button.
    void initTestCase() {
        CMainApp::SetUpFonts();
        // As the application does: Qt's own Chinese (qt6-translations-l10n).
        QVERIFY(CMainApp::SetUpTranslations());
    }
    // Runs before each test. The new root must exist before the test builds its dialog, since
    // start-up already writes folders and the configuration file into it. Files and saved settings
    // of one test therefore do not reach the next.
    void init() {
        m_root.reset(new guitest::TempRoot);
        m_watchdog.reset(new Watchdog(240));
    }
    // QtTest calls this after a failed test too, when an early return may have left a modal window
    // open. Windows are closed while the watchdog still runs and the root still exists; the root
    // goes last.
    void cleanup() {
        CloseAllModals();
        m_watchdog.reset();
        m_root.reset();
    }

    // A new root holds no earlier selection, so the Test command stops at its first condition: one
    // message, no progress window and no row in the list.
    void testWithoutSelectionOnlyShowsTheMessage() {
        RecordingMainDlg dlg;
        dlg.OnInitDialog();
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Velmark"));
        // Start-up made the folders and wrote the processor count.
        for (const char* dir : {"test_data/key", "test_result/key", "config"})
            QVERIFY2(QFileInfo(m_root->File(dir)).isDir(), dir);
        QVERIFY(ReadFile(m_root->File("config/COM_Config.ini")).contains("LOGICAL_CPU_NUM="));
        QCOMPARE(Summary(dlg), QStringList({"", "", "", ""}));

        // Has to be registered before the click, because the message box opens inside the click
        // and holds it until somebody answers.
        ExpectMessage(QStringLiteral("没有算法被选中，请重新选择的算法。"));
        QTest::mouseClick(Button(&dlg, "1003"), Qt::LeftButton);
        QCOMPARE(dlg.ResultList().rowCount(), 0);
        QVERIFY(dlg.progressTexts.isEmpty());
    }

    // One long walk through a single wizard. The steps build on each other: the values typed after
    // each refusal are the ones the final Finish accepts, and the files are checked against them
    // after the handler.
    void testSettingsThroughTheWizard() {
        RecordingMainDlg dlg;
        dlg.OnInitDialog();
        dlg.show();
        // Runs later, from inside the click on button "1" further down. The pages can be looked up
        // at once, since page two is a child of the wizard before it is ever shown.
        OnModal<CWizard>([](CWizard* w) {
            QCOMPARE(w->windowTitle(), QStringLiteral("设置向导 "));
            auto* one = w->findChild<CPageOne*>();
            auto* two = w->findChild<CPageTwo*>();
            QVERIFY(one && two);
            QCOMPARE(w->currentPage(), one);
            QCOMPARE(one->title(), QStringLiteral("算法选择"));
            QVERIFY(!w->button(QWizard::BackButton)->isEnabled());
            QVERIFY(!w->button(QWizard::HelpButton)->isVisible());
            QVERIFY(!one->Box(1024)->isEnabled());
            QVERIFY(!one->Box(1025)->isEnabled());
            for (int i = 0; i < kAlgorithmBoxCount; ++i) QVERIFY(!one->Box(AlgorithmBoxes()[i].controlId)->isChecked());

            // Nothing checked: Next is refused.
            ExpectMessage(QStringLiteral("请至少选择一种算法！"));
            Click(w->button(QWizard::NextButton));
            QCOMPARE(w->currentPage(), one);

            // BF is clicked before BOM on purpose of the later check: m_algIds comes out as BOM,
            // BF, so its order does not follow the clicks.
            Click(one->Box(1022));  // BF
            Click(one->Box(1021));  // BOM
            QVERIFY(one->Box(1022)->isChecked() && one->Box(1021)->isChecked());
            SaveScreenshot(w, "wizard_page_one");
            // Taken in the wizard's coordinates while page one is the current page, to be compared
            // with page two's top after Next.
            const int pageTop = one->mapTo(w, QPoint()).y();
            Click(w->button(QWizard::NextButton));
            QCOMPARE(w->currentPage(), two);
            // The shorter second page starts where the first one does.
            QCOMPARE(two->mapTo(w, QPoint()).y(), pageTop);
            QCOMPARE(two->title(), QStringLiteral("参数设置"));
            QCOMPARE(one->m_algIds, std::vector<int>({ALG_BOM, ALG_BF}));

            // The main window's defaults, generated data, correctness test.
            QCOMPARE(Edit(two, IDC_KEY_NUM)->text(), QStringLiteral("1000"));
            QCOMPARE(Edit(two, IDC_KEY_LEN_MIN)->text(), QStringLiteral("4"));
            QCOMPARE(Edit(two, IDC_KEY_LEN_MAX)->text(), QStringLiteral("100"));
            QCOMPARE(Edit(two, IDC_DATA_LEN)->text(), QStringLiteral("32"));
            QCOMPARE(Edit(two, IDC_HIT_RATIO)->text(), QStringLiteral("20"));
            QCOMPARE(Edit(two, IDC_FREQ_RATIO)->text(), QStringLiteral("80"));
            QCOMPARE(Edit(two, IDC_LOOP_NUM)->text(), QStringLiteral("10"));
            QVERIFY(Radio(two, IDC_RANDOM)->isChecked());
            QVERIFY(Radio(two, IDC_CORRECT)->isChecked());
            // With generated data the generator fields are open, while the file fields and their
            // browse button are closed. The correctness test closes the loop count as well,
            // although that field still shows its default of 10.
            QVERIFY(Edit(two, IDC_KEY_NUM)->isEnabled());
            QVERIFY(!Edit(two, IDC_KEY_FILE)->isEnabled());
            QVERIFY(!Button(two, "1035")->isEnabled());
            QVERIFY(!Edit(two, IDC_LOOP_NUM)->isEnabled());
            // Finish is already offered here, so a user can leave page three out.
            QVERIFY(w->button(QWizard::FinishButton)->isVisible());
            QVERIFY(w->button(QWizard::BackButton)->isEnabled());
            SaveScreenshot(w, "wizard_page_two");

            // The radios switch the enabled controls.
            Click(Radio(two, IDC_REAL));
            // The member follows the click itself; neither Next nor Finish is needed to take it
            // over.
            QVERIFY(!two->m_bRandom);
            // RandomControls and FileControls are switched in opposite directions: whichever
            // source is chosen, one set is enabled and the other disabled.
            for (int id : RandomControls()) QVERIFY(!two->Control(id)->isEnabled());
            for (int id : FileControls()) QVERIFY(two->Control(id)->isEnabled());
            Click(Radio(two, IDC_RANDOM));
            QVERIFY(two->m_bRandom);
            for (int id : RandomControls()) QVERIFY(two->Control(id)->isEnabled());
            for (int id : FileControls()) QVERIFY(!two->Control(id)->isEnabled());
            Click(Radio(two, IDC_PERFORMANCE));
            QVERIFY(!two->m_bCorrect);
            QVERIFY(Edit(two, IDC_LOOP_NUM)->isEnabled());
            Click(Radio(two, IDC_CORRECT));
            QVERIFY(two->m_bCorrect);
            QVERIFY(!Edit(two, IDC_LOOP_NUM)->isEnabled());

            // Refused Finish: the first failing check speaks, the page stays.
            Edit(two, IDC_KEY_NUM)->setText("0");
            // Two fields are now out of range, 0 being below 1 and 3 below 4, but a single message
            // is expected. The length range gets its own message once the keyword count has been
            // corrected to 200.
            Edit(two, IDC_KEY_LEN_MIN)->setText("3");
            ExpectMessage(QStringLiteral("关键词规模无效！请填 1 到 300000。"));
            Click(w->button(QWizard::FinishButton));
            QVERIFY(w->isVisible());
            // Stays 0 through every refused Finish and becomes 1 with the accepted one at the end.
            QCOMPARE(two->IsFinished(), 0);
            Edit(two, IDC_KEY_NUM)->setText("200");
            ExpectMessage(QStringLiteral("关键词长度范围无效！请填 4 到 536870911，且最长不短于最短。"));
            Click(w->button(QWizard::FinishButton));
            QVERIFY(w->isVisible());

            // Not a number: refused by the exchange alone.
            Edit(two, IDC_KEY_LEN_MIN)->setText("4");
            // "1MB" cannot be converted to an integer, so the general message appears and not one
            // that names a range. The minimum length was put back to 4 first, which leaves this
            // field as the only wrong one.
            Edit(two, IDC_DATA_LEN)->setText("1MB");
            ExpectMessage(QStringLiteral("请输入一个整数。"));
            Click(w->button(QWizard::FinishButton));
            QVERIFY(w->isVisible());
            QCOMPARE(two->IsFinished(), 0);
            // After the refusal the focus is on the field that could not be read, ready for the
            // correction.
            QCOMPARE(w->focusWidget(), static_cast<QWidget*>(Edit(two, IDC_DATA_LEN)));
            // One MB in place of the default 32 keeps the generated file small; the file size
            // checks after the handler depend on this value.
            Edit(two, IDC_DATA_LEN)->setText("1");

            // Back and Next again keep both pages' values.
            Click(w->button(QWizard::BackButton));
            QCOMPARE(w->currentPage(), one);
            QVERIFY(one->Box(1022)->isChecked() && one->Box(1021)->isChecked());
            QVERIFY(!one->Box(1019)->isChecked());
            Click(w->button(QWizard::NextButton));
            QCOMPARE(w->currentPage(), two);
            // 200 and not the default 1000: entering page two again does not refill it from the
            // main window's defaults.
            QCOMPARE(Edit(two, IDC_KEY_NUM)->text(), QStringLiteral("200"));
            QCOMPARE(Edit(two, IDC_DATA_LEN)->text(), QStringLiteral("1"));

            Click(w->button(QWizard::FinishButton));
            QVERIFY(!w->isVisible());
            // The closed wizard still exists while its handler runs, so the page can be read here.
            QCOMPARE(two->IsFinished(), 1);
        });
        // The click comes back after the wizard has closed and the data has been generated, which
        // is why the files can be checked right away.
        QTest::mouseClick(Button(&dlg, "1"), Qt::LeftButton);
        QVERIFY(!QTest::currentTestFailed());

        // One entry in total: the refused attempts at Finish started no generation.
        QCOMPARE(dlg.progressTexts, QStringList({"正在生成配置，请稍候..."}));
        QVERIFY(dlg.Progress() == nullptr);
        // The data length the file holds: 1 MB and the keyword copies planted in it.
        const double dataMB = static_cast<double>(QFileInfo(m_root->File("test_data/key/RandData.txt")).size()) / 1048576;
        // The file size divided by 1048576, with three decimals. A file of 1310720 bytes, for
        // example, would show 1.250. The expected text is computed from the real file because the
        // planted copies make it longer than the 1 MB asked for.
        QCOMPARE(Summary(dlg), QStringList({"256", "4-100", "200", QString::asprintf("%5.3f", dataMB)}));
        QCOMPARE(dlg.Params().m_algIds, std::vector<AlgorithmId>({ALG_BOM, ALG_BF}));
        QCOMPARE(dlg.Params().m_keyNum, 200);
        QVERIFY(QFileInfo(m_root->File("test_data/key/RandKeys.txt")).size() > 0);
        QVERIFY(QFileInfo(m_root->File("test_data/key/RandData.txt")).size() >= 1048576);
        // The configuration must name the file just generated, by the same path the test uses to
        // open it.
        QVERIFY(ReadFile(m_root->File("config/COM_Config.ini"))
                    .contains("TRAIN_DATA_FILE=" + m_root->File("test_data/key/RandData.txt")));
    }

    // Page three: isolation and its limits, checked as typed, enabled only
    // with isolation on, reaching the test parameters on Finish (from page
    // three or, once page three was seen, from page two), kept for the next
    // Settings, and left alone by Cancel.
    void testRunOptionsPage() {
        // One dialog serves four Settings commands in a row, because each wizard is expected to
        // open with what the previous one left behind. Reordering the blocks would change the
        // starting values they check.
        RecordingMainDlg dlg;
        dlg.OnInitDialog();
        dlg.show();
        OnModal<CWizard>([](CWizard* w) {
            // Measured on page one and compared on page three, to show that moving between pages
            // does not resize the wizard.
            const QSize size = w->size();
            // Leaves the wizard on page two, so the next click on Next reaches page three.
            ChooseAlgorithms(w, {1021});
            auto* two = w->findChild<CPageTwo*>();
            Edit(two, IDC_DATA_LEN)->setText("1");
            QVERIFY(w->button(QWizard::NextButton)->isVisible() && w->button(QWizard::NextButton)->isEnabled());
            QVERIFY(w->button(QWizard::FinishButton)->isVisible() && w->button(QWizard::FinishButton)->isEnabled());
            Click(w->button(QWizard::NextButton));
            auto* three = w->findChild<CPageThree*>();
            QCOMPARE(w->currentPage(), three);
            QCOMPARE(w->size(), size);
            QCOMPARE(three->title(), QStringLiteral("运行方式"));
            QVERIFY(!Isolate(three)->isChecked());
            // 0 means no limit, as the refusal message for the memory field says. Both fields stay
            // closed while isolation is off.
            for (int id : {IDC_TIME_LIMIT, IDC_MEM_LIMIT}) {
                QCOMPARE(Edit(three, id)->text(), QStringLiteral("0"));
                QVERIFY(!Edit(three, id)->isEnabled());
            }
            QVERIFY(!w->button(QWizard::NextButton)->isVisible());
            Click(Isolate(three));
            for (int id : {IDC_TIME_LIMIT, IDC_MEM_LIMIT}) QVERIFY(Edit(three, id)->isEnabled());
            SaveScreenshot(w, "wizard_page_three");

            Edit(three, IDC_TIME_LIMIT)->setText("1 min");
            ExpectMessage(QStringLiteral("请输入一个整数。"));
            Click(w->button(QWizard::FinishButton));
            QVERIFY(w->isVisible());
            QCOMPARE(w->focusWidget(), static_cast<QWidget*>(Edit(three, IDC_TIME_LIMIT)));
            Edit(three, IDC_TIME_LIMIT)->setText("30");
            // "-512" does convert to an integer, so this time the range check refuses it. The time
            // limit was corrected to 30 before, otherwise its message would come first.
            Edit(three, IDC_MEM_LIMIT)->setText("-512");
            ExpectMessage(QStringLiteral("内存限制无效！请填 0（不限制）到 2147483647 MB。"));
            Click(w->button(QWizard::FinishButton));
            QVERIFY(w->isVisible());
            QCOMPARE(three->IsFinished(), 0);
            Edit(three, IDC_MEM_LIMIT)->setText("512");
            // Back and Next again keep what was typed.
            Click(w->button(QWizard::BackButton));
            QCOMPARE(w->currentPage(), two);
            Click(w->button(QWizard::NextButton));
            // The page keeps its own state between visits; it is not filled again from the
            // parameters, which have not changed yet.
            QVERIFY(Isolate(three)->isChecked());
            QCOMPARE(Edit(three, IDC_TIME_LIMIT)->text(), QStringLiteral("30"));
            QCOMPARE(Edit(three, IDC_MEM_LIMIT)->text(), QStringLiteral("512"));
            Click(w->button(QWizard::FinishButton));
            QVERIFY(!w->isVisible());
        });
        QTest::mouseClick(Button(&dlg, "1"), Qt::LeftButton);
        QVERIFY(!QTest::currentTestFailed());
        // Finish on page three hands over the values of all pages together: the limits from here
        // and the algorithm from page one.
        QVERIFY(dlg.Params().m_isolate);
        QCOMPARE(dlg.Params().m_timeLimitSec, 30);
        QCOMPARE(dlg.Params().m_memLimitMB, 512);
        QCOMPARE(dlg.Params().m_algIds, std::vector<AlgorithmId>({ALG_BOM}));

        // Cancel on page three, after a change there: nothing changes.
        OnModal<CWizard>([](CWizard* w) {
            // No box needs a click, since the algorithm of the finished Settings is already
            // checked and Next is accepted. The second Next takes page two as it stands.
            Click(w->button(QWizard::NextButton));
            Click(w->button(QWizard::NextButton));
            auto* three = w->findChild<CPageThree*>();
            QVERIFY(Isolate(three)->isChecked());  // the last choice came in
            QCOMPARE(Edit(three, IDC_TIME_LIMIT)->text(), QStringLiteral("30"));
            // Turns isolation off, so Cancel has a real change to throw away; m_isolate must still
            // be true after it.
            Click(Isolate(three));
            Click(w->button(QWizard::CancelButton));
            QVERIFY(!w->isVisible());
        });
        QTest::mouseClick(Button(&dlg, "1"), Qt::LeftButton);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(dlg.Params().m_isolate);
        QCOMPARE(dlg.Params().m_memLimitMB, 512);

        // Off: the limits leave the parameters but stay on the page.
        OnModal<CWizard>([](CWizard* w) {
            Click(w->button(QWizard::NextButton));
            Click(w->button(QWizard::NextButton));
            auto* three = w->findChild<CPageThree*>();
            Click(Isolate(three));
            QVERIFY(!Edit(three, IDC_MEM_LIMIT)->isEnabled());
            Click(w->button(QWizard::FinishButton));
            QVERIFY(!w->isVisible());
        });
        QTest::mouseClick(Button(&dlg, "1"), Qt::LeftButton);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(!dlg.Params().m_isolate);
        // The parameters get 0, meaning no limit, although the fields held 30 and 512 at Finish.
        // The wizard keeps its own copy of the typed numbers, and the next block finds them there.
        QCOMPARE(dlg.Params().m_timeLimitSec, 0);
        QCOMPARE(dlg.Params().m_memLimitMB, 0);

        // On again, then Back and Finish on page two: page three's choice holds.
        OnModal<CWizard>([](CWizard* w) {
            Click(w->button(QWizard::NextButton));
            Click(w->button(QWizard::NextButton));
            auto* three = w->findChild<CPageThree*>();
            QVERIFY(!Isolate(three)->isChecked());
            QCOMPARE(Edit(three, IDC_TIME_LIMIT)->text(), QStringLiteral("30"));
            QCOMPARE(Edit(three, IDC_MEM_LIMIT)->text(), QStringLiteral("512"));
            Click(Isolate(three));
            // A new number, so that a parameter of 45 at the end can only have come from this
            // visit and not from the kept 30.
            Edit(three, IDC_TIME_LIMIT)->setText("45");
            // Going back must take over what page three holds, because the Finish that follows is
            // pressed on page two.
            Click(w->button(QWizard::BackButton));
            Click(w->button(QWizard::FinishButton));
            QVERIFY(!w->isVisible());
        });
        QTest::mouseClick(Button(&dlg, "1"), Qt::LeftButton);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(dlg.Params().m_isolate);
        QCOMPARE(dlg.Params().m_timeLimitSec, 45);
        QCOMPARE(dlg.Params().m_memLimitMB, 512);
    }

    // Finishes one Settings command, records everything it left behind, then cancels a second one
    // after changes on both pages and compares each record.
    void testCancelKeepsEverything() {
        RecordingMainDlg dlg;
        dlg.OnInitDialog();
        dlg.show();
        // The arguments are the boxes to check, the keyword count and the data length in MB. The
        // helper makes checks of its own, so the test stops after it if one has failed.
        RunSettings(dlg, {1021}, "50", "1");
        QVERIFY(!QTest::currentTestFailed());
        const QStringList labels = Summary(dlg);
        const QString ini = ReadFile(m_root->File("config/COM_Config.ini"));
        // The time stamp shows a rewrite even where the new content would equal the old one.
        const QDateTime keysTime = QFileInfo(m_root->File("test_data/key/RandKeys.txt")).lastModified();
        // The cast gives QCOMPARE the same type on both sides, since it does not compare an int
        // with Qt's wider size type.
        const int progress = static_cast<int>(dlg.progressTexts.size());

        OnModal<CWizard>([](CWizard* w) {
            auto* one = w->findChild<CPageOne*>();
            QVERIFY(one->Box(1021)->isChecked());  // the selection came in
            Click(one->Box(1019));
            Click(w->button(QWizard::NextButton));
            auto* two = w->findChild<CPageTwo*>();
            QCOMPARE(Edit(two, IDC_KEY_NUM)->text(), QStringLiteral("50"));
            Edit(two, IDC_KEY_NUM)->setText("7");
            Edit(two, IDC_LOOP_NUM)->setText("not a number");  // Cancel reads nothing
            Click(Radio(two, IDC_REAL));
            Click(w->button(QWizard::CancelButton));
            QVERIFY(!w->isVisible());
            QCOMPARE(two->IsFinished(), 0);
        });
        QTest::mouseClick(Button(&dlg, "1"), Qt::LeftButton);
        QVERIFY(!QTest::currentTestFailed());

        QCOMPARE(dlg.Params().m_algIds, std::vector<AlgorithmId>({ALG_BOM}));
        QCOMPARE(dlg.Params().m_keyNum, 50);
        QVERIFY(dlg.Params().m_bRandom);
        QCOMPARE(Summary(dlg), labels);
        QCOMPARE(ReadFile(m_root->File("config/COM_Config.ini")), ini);
        QCOMPARE(QFileInfo(m_root->File("test_data/key/RandKeys.txt")).lastModified(), keysTime);
        // An unchanged count means that the cancelled command opened no progress window.
        QCOMPARE(static_cast<int>(dlg.progressTexts.size()), progress);
    }

    // Follows one run through everything it should reach: progress texts, list, both charts and
    // result files. The sort comes last, because it changes the row order that the earlier checks
    // by row number need.
    void testBomAndBfFillTheListAndCharts() {
        RecordingMainDlg dlg;
        dlg.OnInitDialog();
        dlg.show();
        RunSettings(dlg, {1022, 1021}, "200", "1");
        QVERIFY(!QTest::currentTestFailed());
        // Drops the text of the Settings command, so that the comparison below sees the Test's
        // texts alone.
        dlg.progressTexts.clear();

        QTest::mouseClick(Button(&dlg, "1003"), Qt::LeftButton);
        QVERIFY(QApplication::activeModalWidget() == nullptr);  // no failure message
        // Two texts per algorithm, and the first algorithm is finished before the second begins.
        QCOMPARE(dlg.progressTexts, QStringList({"算法 BOM 正在初始化，请等待...", "算法 BOM 正在扫描，请等待...",
                                                 "算法 BF 正在初始化，请等待...", "算法 BF 正在扫描，请等待..."}));
        CSortListCtrl& list = dlg.ResultList();
        // The five columns, and the command line's 校验 beside them.
        QCOMPARE(list.columnCount(), 6);
        QCOMPARE(list.horizontalHeaderItem(2)->text(), QStringLiteral("匹配速度(MB/s)"));
        QCOMPARE(list.horizontalHeaderItem(5)->text(), QStringLiteral("校验"));
        QCOMPARE(Column(list, 0), QStringList({"BOM", "BF"}));
        QCOMPARE(Column(list, 5), QStringList({"ok", "ok"}));
        // The faster one is marked.
        QVERIFY(list.item(0, 0)->font().bold() && !list.item(0, 0)->icon().isNull());
        // The mark follows the measured speed, so this pair of checks needs BOM to come out faster
        // than BF on the generated data.
        QVERIFY(!list.item(1, 0)->font().bold() && list.item(1, 0)->icon().isNull());
        QCOMPARE(list.item(0, 2)->toolTip(), QStringLiteral("最快"));
        // In MB, 1 byte is 1 / 1048576, about 0.00000095, which three decimals show as 0.000.
        QCOMPARE(list.ItemText(1, 3), QStringLiteral("0.000"));  // BF's Init reports 1 byte
        QCOMPARE(list.ItemText(0, 4), list.ItemText(1, 4));     // both find every occurrence
        // Without this, two algorithms that both found nothing would pass the comparison above.
        QVERIFY(list.ItemText(0, 4).toInt() > 0);
        QCOMPARE(dlg.m_barNames, std::vector<std::string>({"BOM", "BF"}));

        // Both charts show two named bars in the bar colour.
        for (CGraphCtrl* chart : {&dlg.SpeedChart(), &dlg.MemChart()}) {
            // The names are text items in the grid layer, while the bars are fills in the plot
            // layer. Two labels per chart are expected, one for each algorithm run.
            int names = 0;
            for (const ChartPrimitive& p : chart->Layout().GridLayer().items)
                if (p.kind == ChartPrimitive::Text && (p.text == "BOM" || p.text == "BF")) ++names;
            QCOMPARE(names, 2);
        }
        const QImage speed = dlg.SpeedChart().Composed();
        // Doubles as the loop condition: the first pixel of exactly this colour ends both loops.
        // qRgb sets full opacity, so the pixel has to be opaque too.
        bool bar = false;
        for (int y = 0; y < speed.height() && !bar; ++y)
            for (int x = 0; x < speed.width() && !bar; ++x) bar = speed.pixel(x, y) == qRgb(0, 255, 255);
        QVERIFY(bar);
        QDir results(m_root->File("test_result/key"));
        // One file for each algorithm run. The folder belongs to this test's own root, so no
        // earlier run can add to the count.
        QCOMPARE(static_cast<int>(results.entryList(QDir::Files).size()), 2);
        SaveScreenshot(&dlg, "main_window_after_test");

        // Sorting by the name column: text order, then reversed.
        QHeaderView* header = list.horizontalHeader();
        // The position is in viewport coordinates, hence the click on header->viewport(). Ten
        // pixels in from the left edge stays clear of the border between two sections, where a
        // press would start a resize.
        const QPoint nameColumn(header->sectionViewportPosition(0) + 10, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, nameColumn);
        // The second letters decide: F comes before O, so BF is first in ascending order.
        QCOMPARE(Column(list, 0), QStringList({"BF", "BOM"}));
        QCOMPARE(list.Header()->m_sortColumn, 0);
        QCOMPARE(list.Header()->m_bAscending, 1);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, nameColumn);
        QCOMPARE(Column(list, 0), QStringList({"BOM", "BF"}));
        QCOMPARE(list.Header()->m_bAscending, 0);
        QCOMPARE(list.ItemText(1, 3), QStringLiteral("0.000"));  // rows move whole
        SaveScreenshot(&dlg, "main_window_sorted");
    }

    // The first Settings generates a keyword file and a data file; the second one then picks those
    // same files as if they were the user's own.
    void testRealDataThroughBrowsing() {
        RecordingMainDlg dlg;
        dlg.OnInitDialog();
        dlg.show();
        RunSettings(dlg, {1021}, "30", "1");
        QVERIFY(!QTest::currentTestFailed());
        const QString keys = m_root->File("test_data/key/RandKeys.txt");
        const QString data = m_root->File("test_data/key/RandData.txt");

        const QString defaultKeys = m_root->File("test_data/key/1_keys.txt");
        const QString defaultData = m_root->File("test_data/key/1_data.txt");
        OnModal<CWizard>([keys, data, defaultKeys, defaultData](CWizard* w) {
            Click(w->button(QWizard::NextButton));
            auto* two = w->findChild<CPageTwo*>();
            Click(Radio(two, IDC_REAL));
            // The default files do not exist: the keyword file is named first,
            // with its path and the cause on a line of its own.
            ExpectMessage(QStringLiteral("无效的关键词文件！\n") + defaultKeys + ": No such file or directory");
            // Both default files are absent, yet one message is expected. The data file is checked
            // after the keyword file has passed.
            Click(w->button(QWizard::FinishButton));
            QVERIFY(w->isVisible());

            // A browse dialog closed with Cancel changes nothing.
            const QString before = Edit(two, IDC_KEY_FILE)->text();
            // Registered from inside the wizard's handler, immediately before the click that opens
            // the browse dialog, because that dialog is a further modal level above the wizard.
            OnModal<QFileDialog>([](QFileDialog* f) { f->reject(); });
            QTest::mouseClick(Button(two, "1035"), Qt::LeftButton);
            QCOMPARE(Edit(two, IDC_KEY_FILE)->text(), before);

            // A typed but not taken-over text reverts when a file is chosen.
            Edit(two, IDC_DATA_FILE)->setText("typed");
            OnModal<QFileDialog>([keys](QFileDialog* f) {
                // Qt's own dialog is made of widgets the test can reach and operate; a native one
                // would not be.
                QVERIFY(f->testOption(QFileDialog::DontUseNativeDialog));
                ChooseFile(f, keys);
            });
            QTest::mouseClick(Button(two, "1035"), Qt::LeftButton);
            QCOMPARE(Edit(two, IDC_KEY_FILE)->text(), keys);
            QVERIFY(Edit(two, IDC_DATA_FILE)->text() != "typed");

            // The keyword file now passes, so the data file has its turn. The message names the
            // default path, which shows that the text "typed" was really dropped and not just
            // hidden.
            ExpectMessage(QStringLiteral("无效的数据文件！\n") + defaultData + ": No such file or directory");
            Click(w->button(QWizard::FinishButton));
            QVERIFY(w->isVisible());

            OnModal<QFileDialog>([data](QFileDialog* f) {
                ChooseFile(f, data);
            });
            // The main window uses 1043 for a summary label as well. The search below page two is
            // what makes the id point to the browse button.
            QTest::mouseClick(Button(two, "1043"), Qt::LeftButton);
            QCOMPARE(Edit(two, IDC_DATA_FILE)->text(), data);
            Click(w->button(QWizard::FinishButton));
            QVERIFY(!w->isVisible());
        });
        QTest::mouseClick(Button(&dlg, "1"), Qt::LeftButton);
        QVERIFY(!QTest::currentTestFailed());

        QVERIFY(!dlg.Params().m_bRandom);
        QCOMPARE(QString::fromStdString(dlg.Params().m_keyFile), keys);
        QVERIFY(ReadFile(m_root->File("config/COM_Config.ini")).contains("TRAIN_DATA_FILE=" + data));
        const QStringList labels = Summary(dlg);
        QCOMPARE(labels[0], QStringLiteral("256"));
        // The keywords of the chosen file are the 30 generated by the first Settings.
        QCOMPARE(labels[2], QStringLiteral("30"));
        QCOMPARE(labels[3], QStringLiteral("1.000"));
    }

    // Looks into a modal dialog opened from another modal dialog. Both are left without a choice,
    // the inner one by reject and the outer one by Cancel.
    void testBrowseDialogSpeaksChineseAndOpensInTheKeyFolder() {
        RecordingMainDlg dlg;
        dlg.OnInitDialog();
        dlg.show();
        const QString keyDir = m_root->File("test_data/key");
        OnModal<CWizard>([keyDir](CWizard* w) {
            // The wizard keeps one size: it cannot be resized.
            QCOMPARE(w->minimumSize(), w->maximumSize());
            const QSize size = w->size();
            Click(w->button(QWizard::NextButton));  // the default selection came in
            QCOMPARE(w->size(), size);
            auto* two = w->findChild<CPageTwo*>();
            Click(Radio(two, IDC_REAL));
            OnModal<QFileDialog>([keyDir](QFileDialog* f) {
                // Canonical paths resolve symbolic links, so the comparison also holds where the
                // temporary folder is reached through one.
                QCOMPARE(QDir(f->directory()).canonicalPath(), QDir(keyDir).canonicalPath());
                // Qt's own texts in Chinese, not "Look in:", "File name:", "Cancel".
                auto* lookIn = f->findChild<QLabel*>("lookInLabel");
                auto* name = f->findChild<QLabel*>("fileNameLabel");
                // These object names belong to Qt's own file dialog and would be missing in a
                // native one.
                QVERIFY(lookIn && name);
                QVERIFY2(!lookIn->text().contains("Look in"), qPrintable(lookIn->text()));
                QVERIFY2(!name->text().contains("File name"), qPrintable(name->text()));
                auto* box = f->findChild<QDialogButtonBox*>("buttonBox");
                QVERIFY(box != nullptr);
                // Depends on the translations loaded in initTestCase.
                QCOMPARE(box->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
                // Every file, those without an extension too.
                QCOMPARE(f->nameFilters().first(), QStringLiteral("All Files (*)"));
                SaveScreenshot(f, "browse_dialog");
                f->reject();
            });
            QTest::mouseClick(Button(two, "1035"), Qt::LeftButton);
            Click(w->button(QWizard::CancelButton));
        });
        // A new dialog has no algorithm selected, and page one would refuse Next with a message.
        // The selection is put into the values the wizard opens with, before the click that opens
        // it.
        dlg.WizardValues().m_algIds = {ALG_BF};
        QTest::mouseClick(Button(&dlg, "1"), Qt::LeftButton);
        QVERIFY(!QTest::currentTestFailed());
    }

    // What a user keeps of a test and finds again: the charts saved as a PNG
    // that decodes and an SVG, the list copied and saved as CSV, the summary
    // of every setting, the wizard's values at the next start; Escape does
    // not close the window with its results.
    void testResultsAUserKeeps() {
        {
            // Lives in a block of its own, so it is destroyed before the second dialog is built.
            // Both use the same root, which is how the second finds what the first has saved.
            RecordingMainDlg dlg;
            dlg.OnInitDialog();
            dlg.show();
            // The last argument changes page two before the helper presses Finish. A hit ratio of
            // 250 is accepted, so the field is not limited to 100.
            RunSettings(dlg, {1022, 1021}, "300", "1", [](CPageTwo* two) { Edit(two, IDC_HIT_RATIO)->setText("250"); });
            QVERIFY(!QTest::currentTestFailed());
            // Every setting behind the figures, beside the four labels.
            QStringList details;
            // The order is fixed: kind of test, ratios, isolation, algorithms, files. The 250
            // below is the value typed above and the 80 is the wizard's default.
            for (QLabel* l : dlg.SummaryDetailLabels()) details << l->text();
            QCOMPARE(details.size(), 5);
            QCOMPARE(details[0], QStringLiteral("正确性测试"));
            QCOMPARE(details[1], QStringLiteral("命中 250%，高频 8-16 占 80%"));
            QCOMPARE(details[2], QStringLiteral("不隔离"));
            QCOMPARE(details[3], QStringLiteral("2 个算法：BOM, BF"));
            QCOMPARE(details[4], QStringLiteral("RandKeys.txt, RandData.txt"));
            // The label has room for the file names alone; the full path is in its tooltip.
            QVERIFY(dlg.SummaryDetailLabels()[4]->toolTip().contains(m_root->File("test_data/key/RandData.txt")));
            QTest::mouseClick(Button(&dlg, "1003"), Qt::LeftButton);
            QCOMPARE(dlg.ResultList().rowCount(), 2);

            const QString png = m_root->Path() + "/speed.png", svg = m_root->Path() + "/speed.svg";
            QString error;
            QVERIFY2(dlg.SpeedChart().SavePng(png, &error), qPrintable(error));
            QVERIFY2(dlg.SpeedChart().SaveSvg(svg, &error), qPrintable(error));
            const QImage decoded(png);
            QVERIFY(!decoded.isNull());
            QCOMPARE(decoded.size(), dlg.SpeedChart().Composed().size());
            // Both pictures are brought to the same pixel format first, so that the comparison is
            // about colours and not about the format the PNG decoder happens to choose.
            QCOMPARE(decoded.convertToFormat(QImage::Format_RGB32), dlg.SpeedChart().Composed().convertToFormat(QImage::Format_RGB32));
            QVERIFY(ReadFile(svg).startsWith("<?xml"));
            QVERIFY(ReadFile(svg).contains("<title>BOM</title>"));
            // A folder that does not exist: refused with the path and cause.
            QVERIFY(!dlg.SpeedChart().SavePng(m_root->Path() + "/none/x.png", &error));
            QVERIFY2(error.startsWith(m_root->Path() + "/none/x.png: "), qPrintable(error));

            // With no selection CopyList takes the whole list. The three lines expected below are
            // the heading and one line each for BOM and BF.
            dlg.ResultList().clearSelection();
            dlg.CopyList();
            // Skipping empty parts keeps a line break at the end of the text from counting as a
            // further line.
            const QStringList copied = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
            QCOMPARE(copied.size(), 3);
            QVERIFY(copied[0].endsWith(QStringLiteral("匹配次数\t校验")));
            QVERIFY(copied[1].startsWith("BOM\t") && copied[1].endsWith("\tok"));

            const QString csv = m_root->Path() + "/list.csv";
            // SaveListCsv asks for the file name in a modal dialog, so the answer must be ready
            // before the call.
            OnModal<QFileDialog>([csv](QFileDialog* f) {
                QCOMPARE(f->acceptMode(), QFileDialog::AcceptSave);
                ChooseFile(f, csv);
            });
            dlg.SaveListCsv();
            QVERIFY(!QTest::currentTestFailed());
            const QString text = ReadFile(csv);
            // The file has English column names, whereas the copied text carries the list's
            // Chinese headings.
            QVERIFY(text.startsWith("algorithm,init_time_s,speed_mb_s"));
            QVERIFY(text.contains("\nBOM,") && text.contains("\nBF,"));

            // Escape, as a stray key: the window and its results stay.
            QTest::keyClick(&dlg, Qt::Key_Escape);
            QVERIFY(dlg.isVisible());
            QCOMPARE(dlg.ResultList().rowCount(), 2);

            // A new test that stops at its first algorithm: nothing of the
            // test before stays on the charts, no bar, name or axis.
            const QString keys = m_root->Path() + "/k.txt", data = m_root->Path() + "/d.txt";
            QFile k(keys), d(data);
            QVERIFY(k.open(QIODevice::WriteOnly) && k.write("0\t1\ta\n") > 0);
            QVERIFY(d.open(QIODevice::WriteOnly) && d.write("data") > 0);
            // Closing writes out what QFile still buffers; the Test below has to find complete
            // files on disk.
            k.close();
            d.close();
            // Sets the parameters directly and goes round the wizard. Its saved values therefore
            // stay at BOM, BF and 300, which the second dialog checks at the end of this test.
            dlg.Params().m_bRandom = false;
            dlg.Params().m_keyFile = keys.toStdString();
            dlg.Params().m_dataFile = data.toStdString();
            dlg.Params().m_algIds = {ALG_IMPRSOG2};
            OnModal<QMessageBox>([](QMessageBox* box) {
                QVERIFY(box->text().startsWith(QStringLiteral("算法初始化错误：ImprSOG2")));
                box->accept();
            });
            QTest::mouseClick(Button(&dlg, "1003"), Qt::LeftButton);
            QVERIFY(!QTest::currentTestFailed());
            // The list was emptied for the new run, and the failed algorithm added no row.
            QCOMPARE(dlg.ResultList().rowCount(), 0);
            // In the grid layer the sole text allowed is one that starts with "(MB", the unit; a
            // name or an axis number left over would fail. The plot layer must have no fill in the
            // bar colour.
            for (CGraphCtrl* chart : {&dlg.SpeedChart(), &dlg.MemChart()}) {
                for (const ChartPrimitive& p : chart->Layout().GridLayer().items)
                    QVERIFY2(p.kind != ChartPrimitive::Text || p.text.starts_with("(MB"), p.text.c_str());
                for (const ChartPrimitive& p : chart->Layout().PlotLayer().items)
                    QVERIFY(p.kind != ChartPrimitive::Fill || p.color != ChartRgb(0, 255, 255));
            }
            QVERIFY(!dlg.SpeedLogBox()->isVisible());
        }
        // A new start: the wizard opens as it was last finished.
        RecordingMainDlg again;
        again.OnInitDialog();
        again.show();
        QVERIFY(again.Params().m_algIds.empty());  // a test still needs a Settings command first
        // Params and the wizard's values are separate: the first starts empty, while the second
        // comes back from the last finished Settings.
        OnModal<CWizard>([](CWizard* w) {
            auto* one = w->findChild<CPageOne*>();
            QVERIFY(one->Box(1021)->isChecked() && one->Box(1022)->isChecked());
            QVERIFY(!one->Box(1019)->isChecked());
            Click(w->button(QWizard::NextButton));
            auto* two = w->findChild<CPageTwo*>();
            QCOMPARE(Edit(two, IDC_KEY_NUM)->text(), QStringLiteral("300"));
            QCOMPARE(Edit(two, IDC_HIT_RATIO)->text(), QStringLiteral("250"));
            QCOMPARE(Edit(two, IDC_DATA_LEN)->text(), QStringLiteral("1"));
            Click(w->button(QWizard::CancelButton));
        });
        QTest::mouseClick(Button(&again, "1"), Qt::LeftButton);
        QVERIFY(!QTest::currentTestFailed());
    }

    // Each pass registers its own handler and then opens the box directly. The call returns when
    // the handler has accepted the box. One text is in Latin letters and one in Chinese, whose
    // characters differ in width.
    void testMessageBoxIsWideEnoughForCaptionAndText() {
        RecordingMainDlg dlg;
        dlg.OnInitDialog();
        dlg.show();
        for (const QString& text : {QStringLiteral("Build Data File Error!"), QStringLiteral("没有算法被选中，请重新选择的算法。")}) {
            OnModal<QMessageBox>([text](QMessageBox* box) {
                // Measured with the box's own font, since that is the one its text is drawn in.
                const QFontMetrics fm(box->font());
                // The caption beside a title bar's icon and three buttons, and
                // the text on one line.
                QVERIFY(box->width() >= fm.horizontalAdvance(box->windowTitle()) + 4 * fm.height());
                QVERIFY(box->width() >= fm.horizontalAdvance(text));
                // The object name Qt gives to the text label inside a QMessageBox.
                auto* label = box->findChild<QLabel*>("qt_msgbox_label");
                QVERIFY(label != nullptr);
                QVERIFY2(label->height() < 2 * fm.height() + 4, "the text wraps");
                SaveScreenshot(box, "message_box");
                box->accept();
            });
            VelmarkMessageBox(&dlg, text);
        }
        QVERIFY(!QTest::currentTestFailed());
    }

    void testTheWindowGrowsAndTheChartsAndListTakeTheRoom() {
        RecordingMainDlg dlg;
        dlg.OnInitDialog();
        dlg.show();
        // The sizes are read after the window is on screen, when its layout has been applied.
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // The dialog-unit geometry is the default (and least) size.
        QCOMPARE(dlg.size(), QSize(642, 409));
        QCOMPARE(dlg.minimumSize(), QSize(642, 409));
        QVERIFY(dlg.maximumSize().width() > 2000);
        // Copies and not references, so they still hold the old sizes after the resize.
        const QSize chart = dlg.SpeedChart().size(), list = dlg.ResultList().size();
        QLabel* summary = dlg.SummaryLabel(1040);
        const QSize summarySize = summary->parentWidget()->size();
        dlg.resize(1100, 760);
        // The layout may follow the resize a little later, so the test lets events run until the
        // chart has grown. The window gains 1100 - 642 = 458 pixels in width and 760 - 409 = 351
        // in height; the limits here and below are lower bounds for each part's share.
        QVERIFY(QTest::qWaitFor([&] { return dlg.SpeedChart().width() > chart.width() + 200; }));
        QVERIFY(dlg.SpeedChart().height() > chart.height() + 100);
        QVERIFY(dlg.ResultList().width() > list.width() + 300);
        QVERIFY(dlg.ResultList().height() > list.height() + 100);
        QCOMPARE(summary->parentWidget()->width(), summarySize.width());  // the summary keeps its width
        // The chart's layers follow its size.
        const CGraphLayout& layout = dlg.SpeedChart().Layout();
        // The layers are rebuilt for the new size; drawing into the old one would leave the added
        // area of the chart empty.
        QCOMPARE(layout.GridLayer().width, dlg.SpeedChart().ClientRect().width());
        QCOMPARE(layout.GridLayer().height, dlg.SpeedChart().ClientRect().height());
        // Charts inside their group frames.
        for (QGroupBox* g : {dlg.SpeedGroup(), dlg.MemGroup()}) {
            CGraphCtrl* c = g->findChild<CGraphCtrl*>();
            QVERIFY(c != nullptr);
            // mapTo turns the chart's top left corner into the group's coordinates, the same ones
            // contentsRect uses.
            QVERIFY(g->contentsRect().contains(QRect(c->mapTo(g, QPoint()), c->size())));
        }
        SaveScreenshot(&dlg, "main_window_enlarged");
    }

private:
    // Set in init and released in cleanup, so a test can rely on both from its first line to its
    // last.
    std::unique_ptr<guitest::TempRoot> m_root;
    std::unique_ptr<Watchdog> m_watchdog;
};

// Creates the QApplication before any slot runs and then calls the tests in the order of their
// declaration. The moc file below is included because a class with Q_OBJECT is defined in this
// source file.
QTEST_MAIN(MainWindowGui)
#include "main_window_gui.moc"
