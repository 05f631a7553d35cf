/*
 * Builds the test-parameter page and keeps its controls and the PageTwoValues members in step. The
 * two kinds of input travel differently: a click on a radio button writes its flag at once, while
 * the edits are exchanged together by UpdateData. OnSetActive shows the members and sets which
 * controls are enabled; Back reads the edits and goes on regardless, whereas Finish also needs
 * ValidateFinish to accept the values. Controls are reached by numeric id through their object
 * names.
 */
#include "ui/page_two.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "ui/dialog_layout.h"
#include "ui/dialog_units_logic.h"
#include "util/drive_paths.h"
#include "ui/message_box.h"
#include "ui/wizard.h"

namespace {

using dialog_layout::Label;
using dialog_layout::NewEdit;
using dialog_layout::Place;

// Creates a radio button under its id. It does not join a button group here; the constructor does
// that after both buttons of a pair exist.
QRadioButton* Radio(QWidget* parent, int id, const char* text, int x, int y, int w) {
    auto* r = new QRadioButton(QString::fromUtf8(text), parent);
    r->setObjectName(QString::number(id));
    Place(r, x, y, w, 10);
    dialog_layout::FitToText(r);
    return r;
}

}  // namespace

CPageTwo::CPageTwo(QWidget* parent) : QWizardPage(parent) {
    setObjectName("CPageTwo");
    setTitle(QStringLiteral("参数设置"));
    const DialogRect page = MapDialogRect(0, 0, 288, 218);
    setMinimumSize(page.width, page.height);
    // The wizard is as tall as its taller first page; this page takes the
    // extra room below its controls, so its title stays at the top.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Finish stays here, beside Next to the run options: a test set up as
    // before takes as many clicks as before.
    setFinalPage(true);

    // Every number 0 and both paths empty until the main window fills them.
    m_keyNum = m_keyLenMin = m_keyLenMax = m_dataLen = m_freqLenMin = m_freqLenMax = m_loopNum = 0;
    m_hitRatio = m_freqRatio = 0;
    // OnWizardFinish is what turns this to 1, so a caller can tell an accepted page from a
    // cancelled one by IsFinished().
    m_bFinished = 0;

    Place(new QGroupBox(QStringLiteral("测试数据"), this), 4, 1, 275, 153);
    m_random = Radio(this, IDC_RANDOM, "随机数据", 17, 16, 50);
    Label(this, "关键词规模", 75, 18, 42);
    NewEdit(this, IDC_KEY_NUM, 119, 16, 40);
    Label(this, "关键词长度", 75, 33, 42);
    NewEdit(this, IDC_KEY_LEN_MIN, 119, 31, 40);
    Label(this, "－", 161, 33, 8);
    NewEdit(this, IDC_KEY_LEN_MAX, 170, 31, 40);
    Label(this, "高频范围", 75, 50, 42);
    NewEdit(this, IDC_FREQ_LEN_MIN, 119, 48, 40);
    Label(this, "－", 161, 50, 8);
    NewEdit(this, IDC_FREQ_LEN_MAX, 169, 48, 40);
    Label(this, "高频比例", 76, 66, 42);
    NewEdit(this, IDC_FREQ_RATIO, 120, 64, 40);
    Label(this, "%", 168, 66, 20);
    Label(this, "数据长度", 75, 81, 42);
    NewEdit(this, IDC_DATA_LEN, 119, 79, 40);
    Label(this, "(MB)", 168, 81, 20);
    Label(this, "命中比例", 75, 98, 42);
    NewEdit(this, IDC_HIT_RATIO, 119, 96, 40);
    Label(this, "%", 168, 98, 20);

    m_real = Radio(this, IDC_REAL, "真实数据", 18, 117, 50);
    Label(this, "关键词文件", 75, 118, 42);
    NewEdit(this, IDC_KEY_FILE, 119, 116, 118);
    auto* browseKey = new QPushButton(QStringLiteral("浏览..."), this);
    browseKey->setObjectName(QString::number(IDC_BROWSE_KEY));
    // Keeps Enter from pressing this button in place of the wizard's default button.
    browseKey->setAutoDefault(false);
    Place(browseKey, 238, 115, 36, 14);
    Label(this, "数据文件", 75, 136, 42);
    NewEdit(this, IDC_DATA_FILE, 119, 134, 118);
    auto* browseData = new QPushButton(QStringLiteral("浏览..."), this);
    browseData->setObjectName(QString::number(IDC_BROWSE_DATA));
    browseData->setAutoDefault(false);
    Place(browseData, 238, 134, 36, 14);

    Place(new QGroupBox(QStringLiteral("测试类型"), this), 4, 166, 276, 48);
    m_correct = Radio(this, IDC_CORRECT, "正确性测试", 49, 177, 60);
    m_performance = Radio(this, IDC_PERFORMANCE, "性能测试", 50, 194, 60);
    Label(this, "循环次数（K）", 117, 196, 52);
    NewEdit(this, IDC_LOOP_NUM, 170, 191, 55);

    // All four radio buttons have the page as parent, and Qt treats sibling radio buttons as one
    // exclusive set. The two groups separate them; without these, choosing a test type would clear
    // the choice of data source.
    auto* data = new QButtonGroup(this);
    data->addButton(m_random);
    data->addButton(m_real);
    auto* kind = new QButtonGroup(this);
    kind->addButton(m_correct);
    kind->addButton(m_performance);
    // The handlers hang on clicked, which setChecked() does not emit. Showing the members in
    // OnSetActive therefore runs none of them, and it must set the enabled states itself.
    connect(m_random, &QRadioButton::clicked, this, &CPageTwo::OnRandom);
    connect(m_real, &QRadioButton::clicked, this, &CPageTwo::OnReal);
    connect(m_correct, &QRadioButton::clicked, this, &CPageTwo::OnCorrect);
    connect(m_performance, &QRadioButton::clicked, this, &CPageTwo::OnPerformance);
    connect(browseKey, &QPushButton::clicked, this, &CPageTwo::OnBrowseKey);
    connect(browseData, &QPushButton::clicked, this, &CPageTwo::OnBrowseData);
}

// Finds a control of whatever widget class, so the result suits enabling and disabling; use Edit()
// where text is needed. An id without a direct child gives null.
QWidget* CPageTwo::Control(int controlId) const {
    return findChild<QWidget*>(QString::number(controlId), Qt::FindDirectChildrenOnly);
}

QLineEdit* CPageTwo::Edit(int controlId) const {
    return findChild<QLineEdit*>(QString::number(controlId), Qt::FindDirectChildrenOnly);
}

bool CPageTwo::UpdateData(bool save) {
    if (!save) {
        // Each id in the exchange order needs an edit made by the constructor, as the result of
        // Edit() is used unchecked.
        for (int id : PageTwoExchangeOrder()) Edit(id)->setText(QString::fromStdString(PageTwoText(*this, id)));
        return true;
    }
    // ReadPageTwo asks for the texts by id through the callback, which keeps it free of widgets.
    ExchangeResult r = ReadPageTwo(*this, [this](int id) { return Edit(id)->text().toStdString(); });
    if (r.ok) return true;
    VelmarkMessageBox(this, QString::fromUtf8(r.message.c_str()));
    // The refusal names the edit by id, so the user lands on the text to correct, already selected
    // for overtyping.
    QLineEdit* failed = Edit(r.failedControl);
    failed->setFocus();
    failed->selectAll();
    return false;
}

void CPageTwo::EnableRandomControls(bool on) {
    for (int id : RandomControls()) Control(id)->setEnabled(on);
}

void CPageTwo::EnableFileControls(bool on) {
    for (int id : FileControls()) Control(id)->setEnabled(on);
}

void CPageTwo::OnSetActive() {
    // Both buttons of a pair are set because an exclusive group ignores setChecked(false) on its
    // checked button. With m_bRandom false and m_random still checked, the first call changes
    // nothing; checking m_real in the second then clears m_random.
    m_random->setChecked(m_bRandom);
    m_real->setChecked(!m_bRandom);
    EnableRandomControls(m_bRandom);
    EnableFileControls(!m_bRandom);
    m_correct->setChecked(m_bCorrect);
    m_performance->setChecked(!m_bCorrect);
    Control(IDC_LOOP_NUM)->setEnabled(!m_bCorrect);
    UpdateData(false);
}

void CPageTwo::OnRandom() {
    // The flag is stored at once because UpdateData exchanges just the edits and never looks at
    // the radio buttons. The two enable calls keep exactly one source's controls usable.
    m_bRandom = true;
    EnableRandomControls(true);
    EnableFileControls(false);
}

void CPageTwo::OnReal() {
    m_bRandom = false;
    EnableRandomControls(false);
    EnableFileControls(true);
}

void CPageTwo::OnCorrect() {
    m_bCorrect = true;
    // Disabling leaves the typed loop count in the edit, so it is there again when the user
    // returns to the performance test.
    Control(IDC_LOOP_NUM)->setEnabled(false);
}

void CPageTwo::OnPerformance() {
    m_bCorrect = false;
    Control(IDC_LOOP_NUM)->setEnabled(true);
}

bool CPageTwo::Browse(std::string& path) {
    // It opens where the bench keeps its keyword and data files.
    QFileDialog dlg(this, QStringLiteral("打开"), QString::fromStdString(TestDataKeyDir()),
                    QStringLiteral("All Files (*);;Text File(*.txt)"));
    dlg.setObjectName("BrowseDialog");
    // Uses Qt's own dialog, not the desktop's.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::AnyFile);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    // path is written only after acceptance, so a cancelled dialog leaves the caller's member as
    // it was.
    path = dlg.selectedFiles().first().toStdString();
    return true;
}

void CPageTwo::OnBrowseKey() {
    // Browse writes straight into the member. On cancel the early return also keeps text typed in
    // the edits, since nothing is reloaded.
    if (!Browse(m_keyFile)) return;
    // Every member goes back to its edit: text typed elsewhere and not yet
    // taken over reverts.
    UpdateData(false);
}

void CPageTwo::OnBrowseData() {
    if (!Browse(m_dataFile)) return;
    UpdateData(false);
}

// The result is ignored: a refused number shows its message, but the page is left all the same.
void CPageTwo::OnWizardBack() { UpdateData(true); }

void CPageTwo::cleanupPage() {
    // Qt cleans the pages up both for Back and for Cancel; only Back reads.
    auto* sheet = qobject_cast<CWizard*>(wizard());
    if (sheet != nullptr && sheet->IsCancelling()) return;
    OnWizardBack();
}

bool CPageTwo::OnWizardFinish() {
    // An edit that holds no number keeps the page open: finishing with the
    // values the user did not type would report a refusal and go on anyway.
    if (!UpdateData(true)) return false;
    // Checks the members, not the edits, so it must follow the successful UpdateData(true). An
    // empty message means accepted.
    const std::string message = ValidateFinish(*this);
    if (!message.empty()) {
        VelmarkMessageBox(this, QString::fromUtf8(message.c_str()));
        return false;
    }
    // Reached only when both checks passed. Qt calls validatePage for Next as well as for Finish,
    // so both ways forward go through them.
    m_bFinished = 1;
    return true;
}
