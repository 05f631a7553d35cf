#include "ui/main_dlg.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "ui/app_icon.h"
#include "ui/dialog_units_logic.h"
#include "ui/dlg_flash.h"
#include "ui/graph_ctrl.h"
#include "ui/message_box.h"
#include "ui/page_one.h"
#include "ui/page_two.h"
#include "ui/sort_list_ctrl.h"
#include "ui/wizard.h"

namespace {

void Place(QWidget* w, int x, int y, int width, int height) {
    const DialogRect r = MapDialogRect(x, y, width, height);
    w->setGeometry(r.x, r.y, r.width, r.height);
}

QLabel* Label(QWidget* parent, const char* text, int x, int y, int w, int h) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    Place(l, x, y, w, h);
    return l;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

CMainDlg::CMainDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_hIcon(VelmarkIcon()),
      m_steps(*this, *this, *this) {
    setObjectName("CMainDlg");
    setWindowTitle(QStringLiteral("Velmark"));
    const DialogRect size = MapDialogRect(0, 0, 367, 218);
    setFixedSize(size.width, size.height);

    auto* settings = new QPushButton(QStringLiteral("设置"), this);
    settings->setObjectName("1");
    settings->setDefault(true);
    Place(settings, 33, 200, 50, 13);
    auto* test = new QPushButton(QStringLiteral("算法测试"), this);
    test->setObjectName("1003");
    test->setAutoDefault(false);
    Place(test, 148, 199, 50, 13);
    auto* quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName("2");
    quit->setAutoDefault(false);
    Place(quit, 263, 199, 50, 13);
    connect(settings, &QPushButton::clicked, this, &CMainDlg::OnSettings);
    connect(test, &QPushButton::clicked, this, &CMainDlg::OnTest);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    Place(new QGroupBox(QStringLiteral("匹配速度比较"), this), 9, 5, 172, 94);
    Place(new QGroupBox(QStringLiteral("存储空间比较"), this), 186, 5, 171, 95);
    // Black frames mark where the charts go.
    for (QWidget** frame : {&m_speedFrame, &m_memFrame}) {
        auto* f = new QFrame(this);
        f->setFrameShape(QFrame::Box);
        f->setStyleSheet("color: black");
        *frame = f;
    }
    m_speedFrame->setObjectName("1004");
    m_memFrame->setObjectName("1005");
    Place(m_speedFrame, 12, 12, 164, 84);
    Place(m_memFrame, 190, 13, 162, 82);

    Place(new QGroupBox(QStringLiteral("配置参数"), this), 11, 103, 106, 86);
    Label(this, "字符集大小", 16, 118, 44, 10);
    Label(this, "关键词长度", 16, 136, 44, 10);
    Label(this, "关键词规模", 16, 154, 44, 10);
    Label(this, "扫描数据长度", 16, 172, 44, 10);
    const int ys[4] = {117, 134, 151, 168};
    for (int i = 0; i < 4; ++i) {
        m_summary[i] = Label(this, "", 61, ys[i], 41, 12);
        m_summary[i]->setObjectName(QString::number(1040 + i));
    }
    Label(this, "MB", 105, 169, 10, 10);

    m_resultList = new CSortListCtrl(this);
    m_resultList->setObjectName("1000");
    Place(m_resultList, 121, 104, 235, 84);

    m_speedChart = new CGraphCtrl(this);
    m_memChart = new CGraphCtrl(this);
}

CMainDlg::~CMainDlg() { CloseProgress(); }

QLabel* CMainDlg::SummaryLabel(int id) const {
    return (id >= 1040 && id <= 1043) ? m_summary[id - 1040] : nullptr;
}

void CMainDlg::SetUpChart(CGraphCtrl& chart, QWidget* frame, const std::string& title) {
    chart.SetGridShow(false, true);
    chart.Create(frame->geometry(), this, 0);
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
    QStringList names;
    for (const char* c : kResultColumns) names << QString::fromUtf8(c);
    m_resultList->InitColumns(names, {81, 81, 81, 81, 81}, 5);
    return true;
}

void CMainDlg::OnSettings() {
    BenchParams& p = m_steps.Params();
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

    CWizard wizard(QStringLiteral("设置向导 "), this);
    wizard.AddPage(one);
    wizard.AddPage(two);
    wizard.SetActivePage(0);
    wizard.DoModal();
    if (!two->IsFinished()) return;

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
    if (m_steps.ApplySettings(next) > 0) ShowSummary();
}

void CMainDlg::ShowSummary() {
    const SettingsSummary& s = m_steps.Summary();
    m_summary[0]->setText(Q(s.alphabet));
    m_summary[1]->setText(Q(s.keyLength));
    m_summary[2]->setText(Q(s.keyNum));
    m_summary[3]->setText(Q(s.dataLen));
}

void CMainDlg::OnTest() { m_steps.RunTest(); }

void CMainDlg::ShowMessage(const std::string& text) { VelmarkMessageBox(this, Q(text)); }

void CMainDlg::ShowProgress(const std::string& text) {
    CloseProgress();  // at most one at a time
    m_progress = new CDlgFlash(this);
    m_progress->SetText(Q(text));
    m_progress->ShowNow();
}

void CMainDlg::CloseProgress() {
    if (!m_progress) return;
    m_progress->close();
    delete m_progress;
    m_progress = nullptr;
}

void CMainDlg::ClearResults() {
    m_resultList->DeleteAllItems();
    m_speedChart->Reset();
    m_memChart->Reset();
    m_barNames.clear();
    m_speedValues.clear();
    m_memValues.clear();
}

void CMainDlg::AddRow(const AlgorithmRun& run, const std::array<std::string, 5>& row) { ShowEntry(run, row); }

void CMainDlg::ShowEntry(const AlgorithmRun& run, const std::array<std::string, 5>& row) {
    m_barNames.push_back(run.name);
    m_speedValues.push_back(run.speed);
    m_memValues.push_back(run.memoryMB);
    QStringList texts;
    for (const std::string& t : row) texts << Q(t);
    m_resultList->AddRow(texts);
}

void CMainDlg::TestFinished(const RunRecord& record) {
    // A test stopped by a failure leaves the charts as Reset left them.
    if (!record.completed) return;
    const int count = static_cast<int>(m_barNames.size());
    m_speedChart->DrawBars(m_speedValues, count, m_barNames, "");
    m_memChart->DrawBars(m_memValues, count, m_barNames, "");
}
