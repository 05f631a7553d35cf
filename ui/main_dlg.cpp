#include "ui/main_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <QUrl>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/app_icon.h"
#include "ui/app_settings.h"
#include "ui/dialog_units_logic.h"
#include "ui/dlg_flash.h"
#include "ui/graph_ctrl.h"
#include "ui/message_box.h"
#include "ui/page_one.h"
#include "ui/page_three.h"
#include "ui/page_two.h"
#include "ui/progress_logic.h"
#include "ui/save_dialog.h"
#include "ui/sort_list_ctrl.h"
#include "ui/startup_plugins_logic.h"
#include "ui/summary_logic.h"
#include "ui/wizard.h"
#include "util/drive_paths.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

int Px(int dluX) { return DluToPixelsX(dluX); }
int Py(int dluY) { return DluToPixelsY(dluY); }

}  // namespace

CMainDlg::CMainDlg(QWidget* parent)
    // Resizable now, so it also gets a maximise box.
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint),
      m_hIcon(VelmarkIcon()),
      m_bridge(this, *this, *this, *this),
      m_steps(m_bridge, m_bridge, m_bridge) {
    // Cancel ends what runs at once, whatever it is.
    m_steps.SetStopEndsWork(true);
    setObjectName("CMainDlg");
    setWindowTitle(QStringLiteral("Velmark"));
    setSizeGripEnabled(true);  // resizable even where no window manager gives it a border

    auto* settings = new QPushButton(QStringLiteral("设置"), this);
    settings->setObjectName("1");
    settings->setDefault(true);
    auto* test = new QPushButton(QStringLiteral("算法测试"), this);
    test->setObjectName("1003");
    test->setAutoDefault(false);
    auto* quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName("2");
    quit->setAutoDefault(false);
    for (QPushButton* b : {settings, test, quit}) b->setFixedSize(Px(50), Py(13) + 1);
    connect(settings, &QPushButton::clicked, this, &CMainDlg::OnSettings);
    connect(test, &QPushButton::clicked, this, &CMainDlg::OnTest);
    connect(quit, &QPushButton::clicked, this, &CMainDlg::reject);

    // The two charts, each filling its group's frame.
    m_speedGroup = new QGroupBox(QStringLiteral("匹配速度比较"), this);
    m_memGroup = new QGroupBox(QStringLiteral("存储空间比较"), this);
    for (auto [group, frame, id] : {std::tuple{m_speedGroup, &m_speedFrame, "1004"},
                                    std::tuple{m_memGroup, &m_memFrame, "1005"}}) {
        *frame = new QWidget(group);
        (*frame)->setObjectName(id);
        auto* inGroup = new QVBoxLayout(group);
        inGroup->setContentsMargins(Px(3), Py(3), Px(4), Py(3));
        inGroup->addWidget(*frame);
        auto* inFrame = new QVBoxLayout(*frame);
        inFrame->setContentsMargins(0, 0, 0, 0);
    }
    m_speedChart = new CGraphCtrl(m_speedFrame);
    m_memChart = new CGraphCtrl(m_memFrame);
    // Under each chart, shown only where the bars span more than a hundredfold.
    for (auto [group, box, chart] : {std::tuple{m_speedGroup, &m_speedLog, m_speedChart},
                                     std::tuple{m_memGroup, &m_memLog, m_memChart}}) {
        *box = new QCheckBox(QStringLiteral("对数刻度"), group);
        (*box)->setObjectName(group == m_speedGroup ? "SpeedLog" : "MemLog");
        (*box)->hide();
        static_cast<QVBoxLayout*>(group->layout())->addWidget(*box, 0, Qt::AlignRight);
        connect(*box, &QCheckBox::toggled, chart, &CGraphCtrl::SetLogScale);
        connect(chart, &CGraphCtrl::logScaleChanged, *box, &QCheckBox::setChecked);
    }
    m_speedChart->SetExportName(QStringLiteral("匹配速度比较"));
    m_memChart->SetExportName(QStringLiteral("存储空间比较"));

    // The summary: each value on its label's line.
    auto* params = new QGroupBox(QStringLiteral("配置参数"), this);
    params->setFixedWidth(Px(106));
    auto* grid = new QGridLayout(params);
    grid->setContentsMargins(Px(5) - 2, Py(5), Px(2), Py(4));
    grid->setHorizontalSpacing(Px(2));
    const char* labels[4] = {"字符集大小", "关键词长度", "关键词规模", "扫描数据长度"};
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(QString::fromUtf8(labels[i]), params);
        m_summary[i] = new QLabel(params);
        m_summary[i]->setObjectName(QString::number(1040 + i));
        grid->addWidget(label, i, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(m_summary[i], i, 1, Qt::AlignLeft | Qt::AlignVCenter);
    }
    grid->addWidget(new QLabel(QStringLiteral("MB"), params), 3, 2, Qt::AlignLeft | Qt::AlignVCenter);
    // Every other setting behind the figures, a line each, in a smaller type.
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() - 1);
    for (int i = 0; i < 5; ++i) {
        auto* line = new QLabel(params);
        line->setObjectName(QString("SummaryDetail%1").arg(i));
        line->setFont(small);
        line->setTextFormat(Qt::PlainText);
        grid->addWidget(line, 4 + i, 0, 1, 3, Qt::AlignLeft | Qt::AlignVCenter);
        m_details.push_back(line);
    }
    grid->setVerticalSpacing(1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(9, 1);  // a taller group keeps its lines at the top

    m_resultList = new CSortListCtrl(this);
    m_resultList->setObjectName("1000");
    m_resultList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_resultList, &QWidget::customContextMenuRequested, this, &CMainDlg::OnListMenu);
    auto* copy = new QShortcut(QKeySequence::Copy, m_resultList, nullptr, nullptr, Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, &CMainDlg::CopyList);
    m_listState = new QLabel(this);
    m_listState->setObjectName("ListState");
    m_openResults = new QPushButton(QStringLiteral("打开结果文件夹"), this);
    m_openResults->setObjectName("OpenResults");
    m_openResults->setAutoDefault(false);
    m_openResults->setFlat(true);
    m_openResults->setCursor(Qt::PointingHandCursor);
    connect(m_openResults, &QPushButton::clicked, this, &CMainDlg::OpenResultFolder);

    // Dialog-unit geometry as the default size: the margins and gaps of the
    // layouts are those of the controls' places; extra room goes to the
    // charts (top row) and the list (bottom row), in the rows' proportions.
    auto* top = new QHBoxLayout;
    top->setSpacing(Px(5));
    top->addWidget(m_speedGroup, 1);
    top->addWidget(m_memGroup, 1);
    auto* listColumn = new QVBoxLayout;
    listColumn->setSpacing(2);
    listColumn->addWidget(m_resultList, 1);
    auto* stateRow = new QHBoxLayout;
    stateRow->addWidget(m_listState, 1);
    stateRow->addWidget(m_openResults);
    listColumn->addLayout(stateRow);
    auto* middle = new QHBoxLayout;
    middle->setSpacing(Px(4));
    middle->addWidget(params);
    middle->addLayout(listColumn, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(33);
    buttons->addWidget(settings);
    buttons->addStretch(65);
    buttons->addWidget(test);
    buttons->addStretch(65);
    buttons->addWidget(quit);
    buttons->addStretch(54);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(Px(9), Py(5), Px(10), Py(5));
    all->setSpacing(Py(3));
    all->addLayout(top, 95);
    all->addLayout(middle, 86);
    all->addLayout(buttons);

    const DialogRect size = MapDialogRect(0, 0, 367, 218);
    setMinimumSize(size.width, size.height);
    resize(size.width, size.height);
}

CMainDlg::~CMainDlg() {
    delete m_progress;
    m_progress = nullptr;
}

QLabel* CMainDlg::SummaryLabel(int id) const {
    return (id >= 1040 && id <= 1043) ? m_summary[id - 1040] : nullptr;
}

void CMainDlg::SetUpChart(CGraphCtrl& chart, QWidget* frame, const std::string& title) {
    chart.SetGridShow(false, true);
    chart.Create(frame->rect(), frame, 0);
    frame->layout()->addWidget(&chart);  // and it fills the frame from now on
    ApplyMainChartSettings(chart, title);
}

bool CMainDlg::OnInitDialog() {
    if (m_initialised) return true;
    m_initialised = true;
    setWindowIcon(m_hIcon);
    // Folders, character table, parameter defaults, LOGICAL_CPU_NUM.
    m_steps.StartUp();
    SetUpChart(*m_speedChart, m_speedFrame, "(MB/s)");
    SetUpChart(*m_memChart, m_memFrame, "(MB)");
    // The five columns, and beside them the command line's 校验.
    QStringList names;
    for (const char* c : kResultColumns) names << QString::fromUtf8(c);
    names << QString::fromUtf8(kVerificationColumn);
    m_resultList->InitColumns(names, {81, 81, 81, 81, 81, 40}, 6);
    // The plugins first: the wizard's remembered choice may name them. One
    // that is refused is named with its cause once the window shows; the
    // others run.
    const std::string refused = StartupPluginsMessage(LoadStartupPlugins());
    if (!refused.empty())
        QTimer::singleShot(0, this, [this, refused] { VelmarkMessageBox(this, QString::fromStdString(refused)); });
    // The wizard opens with the values it was last finished with.
    m_wizardParams = m_steps.Params();
    CAppSettings::LoadWizard(m_wizardParams, m_runOptions);
    return true;
}

void CMainDlg::RunSteps(const std::function<void()>& work, bool cancellable) {
    m_busy = true;
    m_cancellable = cancellable;
    QEventLoop loop;
    std::unique_ptr<QThread> worker(QThread::create(work));
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // The window paints and the progress window answers meanwhile; what the
    // steps report arrives here through the bridge, in order, before the end.
    loop.exec();
    worker->wait();
    delete m_progress;
    m_progress = nullptr;
    m_phaseOpen = false;
    m_busy = false;
}

void CMainDlg::OnSettings() {
    if (m_busy) return;
    const BenchParams& p = m_wizardParams;
    auto* one = new CPageOne;
    one->m_algIds.assign(p.m_algIds.begin(), p.m_algIds.end());
    auto* two = new CPageTwo;
    two->m_keyNum = p.m_keyNum;
    two->m_keyLenMin = p.m_keyLenMin;
    two->m_keyLenMax = p.m_keyLenMax;
    two->m_dataLen = p.m_dataLen;
    two->m_keyFile = p.m_keyFile;
    two->m_dataFile = p.m_dataFile;
    two->m_bRandom = p.m_bRandom;
    two->m_hitRatio = p.m_hitRatio;
    two->m_freqLenMin = p.m_freqLenMin;
    two->m_freqLenMax = p.m_freqLenMax;
    two->m_freqRatio = p.m_freqRatio;
    two->m_bCorrect = p.m_bCorrect;
    two->m_loopNum = p.m_loopNum;
    auto* three = new CPageThree;
    // As last finished, with the limits last typed while isolation is off.
    static_cast<PageThreeValues&>(*three) = m_runOptions;
    three->m_bFinished = 0;

    CWizard wizard(QStringLiteral("设置向导 "), this);
    wizard.AddPage(one);
    wizard.AddPage(two);
    wizard.AddPage(three);
    wizard.SetActivePage(0);
    // Page two passed its checks on its way to page three as well, so only
    // the wizard's own result tells a Finish from a Cancel there.
    if (wizard.DoModal() != QDialog::Accepted || !two->IsFinished()) return;
    m_runOptions = *three;

    BenchParams next = p;
    next.m_algIds.assign(one->m_algIds.begin(), one->m_algIds.end());
    next.m_keyNum = two->m_keyNum;
    next.m_keyLenMin = two->m_keyLenMin;
    next.m_keyLenMax = two->m_keyLenMax;
    next.m_dataLen = two->m_dataLen;
    next.m_keyFile = two->m_keyFile;
    next.m_dataFile = two->m_dataFile;
    next.m_bRandom = two->m_bRandom;
    next.m_hitRatio = two->m_hitRatio;
    next.m_freqLenMin = two->m_freqLenMin;
    next.m_freqLenMax = two->m_freqLenMax;
    next.m_freqRatio = two->m_freqRatio;
    next.m_bCorrect = two->m_bCorrect;
    next.m_loopNum = two->m_loopNum;
    ApplyRunOptions(m_runOptions, next);
    // Remembered as typed, also when the generation fails or is cancelled.
    m_wizardParams = next;
    CAppSettings::SaveWizard(next, m_runOptions);
    bool applied = false;
    RunSteps([this, &next, &applied] { applied = m_steps.ApplySettings(next) > 0; }, true);
    if (!applied) return;
    ShowSummary();
    // The results on show came from the settings before.
    if (m_resultList->rowCount() > 0 && !m_listState->text().isEmpty())
        m_listState->setText(m_listState->text() + QStringLiteral("（结果来自此前的设置）"));
}

void CMainDlg::ShowSummary() {
    const SettingsSummary& s = m_steps.Summary();
    m_summary[0]->setText(Q(s.alphabet));
    m_summary[1]->setText(Q(s.keyLength));
    m_summary[2]->setText(Q(s.keyNum));
    m_summary[3]->setText(Q(s.dataLen));
    const std::vector<SummaryLine> lines = SummaryDetails(m_steps.Params());
    const int width = m_summary[0]->parentWidget()->contentsRect().width() - Px(5);
    for (size_t i = 0; i < m_details.size() && i < lines.size(); ++i) {
        QLabel* l = m_details[i];
        l->setText(l->fontMetrics().elidedText(Q(lines[i].text), Qt::ElideRight, width));
        l->setToolTip(Q(lines[i].toolTip));
    }
}

void CMainDlg::OnTest() {
    if (m_busy) return;
    RunSteps([this] { m_steps.RunTest(); }, true);
}

void CMainDlg::reject() {
    if (m_busy) return;  // the steps end first (Cancel stops a test)
    QDialog::reject();
}

void CMainDlg::closeEvent(QCloseEvent* event) {
    if (m_busy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CMainDlg::keyPressEvent(QKeyEvent* event) {
    // A dialog closes on Escape; this one holds results a stray key would
    // lose, and closes by its 退出 button or its frame only.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CMainDlg::OnListMenu(const QPoint& at) {
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("复制"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(m_resultList->rowCount() > 0);
    QAction* csv = menu.addAction(QStringLiteral("保存为 CSV..."));
    csv->setEnabled(!m_steps.LastRun().runs.empty() && !m_busy);
    menu.addSeparator();
    QAction* folder = menu.addAction(QStringLiteral("打开结果文件夹"));
    QAction* chosen = menu.exec(m_resultList->viewport()->mapToGlobal(at));
    if (chosen == copy) CopyList();
    if (chosen == csv) SaveListCsv();
    if (chosen == folder) OpenResultFolder();
}

void CMainDlg::CopyList() {
    if (m_resultList->rowCount() > 0) QApplication::clipboard()->setText(m_resultList->TableText());
}

void CMainDlg::SaveListCsv() {
    const QString path = SaveFileName(this, QStringLiteral("测试结果.csv"), QStringLiteral("CSV 文件 (*.csv)"));
    if (path.isEmpty()) return;
    // The run's own record: the list's figures and everything behind them.
    std::string error;
    if (WriteRunCsv(m_steps.LastRun(), path.toStdString(), &error) < 0) ShowMessage(msg::kCannotWrite + error);
}

void CMainDlg::OpenResultFolder() {
    const std::string dir = TestResultKeyDir();
    // The desktop's file manager, handed the folder as a URL: no shell.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(Q(dir))))
        ShowMessage("cannot open " + dir + ": no file manager answered");
}

void CMainDlg::ShowLogBoxes() {
    for (auto [box, chart] : {std::pair{m_speedLog, m_speedChart}, std::pair{m_memLog, m_memChart}})
        box->setVisible(chart->LogScaleUseful() || chart->LogScale());
}

void CMainDlg::ShowMessage(const std::string& text) {
    // The step that the progress window announced has ended: the message
    // follows it, as the steps ordered. A message inside a step (a generation
    // failure) shows while the progress window is still up.
    if (m_progress != nullptr && !m_phaseOpen) m_progress->hide();
    VelmarkMessageBox(this, Q(text));
}

void CMainDlg::ShowProgress(const std::string& text) {
    if (m_progress == nullptr) {
        m_progress = new CDlgFlash(this, m_busy && m_cancellable);
        connect(m_progress, &CDlgFlash::cancelRequested, this, [this] { m_steps.RequestStop(); });
    }
    m_progress->SetText(Q(text));
    m_phaseOpen = true;
    if (!m_progress->isVisible()) m_progress->ShowNow();
}

void CMainDlg::UpdateProgress(const ProgressInfo& info) {
    if (m_progress != nullptr) m_progress->SetProgress(info);
}

void CMainDlg::CloseProgress() {
    m_phaseOpen = false;
    // While a command runs, one progress window serves all its steps; it goes
    // when the command ends.
    if (m_busy) return;
    delete m_progress;
    m_progress = nullptr;
}

void CMainDlg::ClearResults() {
    m_resultList->DeleteAllItems();
    // Nothing of the test before: no bars, names or axis of its own.
    m_speedChart->Clear();
    m_memChart->Clear();
    m_fastestName.clear();
    m_fastestSpeed = 0;
    ShowLogBoxes();
    m_barNames.clear();
    m_speedValues.clear();
    m_memValues.clear();
    m_listState->clear();
}

void CMainDlg::AddRow(const AlgorithmRun& run, const std::array<std::string, 5>& row) { ShowEntry(run, row); }

void CMainDlg::ShowEntry(const AlgorithmRun& run, const std::array<std::string, 5>& row) {
    // An algorithm that did not finish has a row that says why, but no
    // figures: a bar of 0 would read as a speed or a size it never had.
    if (run.state.empty()) {
        m_barNames.push_back(run.name);
        m_speedValues.push_back(run.speed);
        m_memValues.push_back(run.memoryMB);
    }
    QStringList texts;
    for (const std::string& t : row) texts << Q(t);
    texts << Q(VerificationText(run));
    m_resultList->AddRow(texts);
    // The fastest at a glance: the first of the highest speeds.
    if (run.state.empty() && run.speed > m_fastestSpeed) {
        m_fastestSpeed = run.speed;
        m_fastestName = run.name;
    }
    m_resultList->MarkRow(Q(m_fastestName), QStringLiteral("最快"));
}

void CMainDlg::TestFinished(const RunRecord& record) {
    m_listState->setText(Q(ListStateText(record)));
    // A test stopped by a failure leaves the charts as Reset left them; one
    // the user stopped shows the algorithms that finished.
    if (!record.completed && !record.cancelled) return;
    const int count = static_cast<int>(m_barNames.size());
    m_speedChart->DrawBars(m_speedValues, count, m_barNames, "");
    m_memChart->DrawBars(m_memValues, count, m_barNames, "");
    ShowLogBoxes();
}
