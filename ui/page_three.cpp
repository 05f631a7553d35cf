/*
 * Builds the run-options page from individually placed controls and moves values between them and
 * the PageThreeValues members. OnSetActive fills the controls from the members, and Back and
 * Finish read them again, both directions going through UpdateData. The check box governs the two
 * limit edits, whose enabled state follows PageThreeControlEnabled. ReadPageThree and
 * PageThreeText convert between text and values, so the code here deals with widgets, focus and
 * messages.
 */
#include "ui/page_three.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "ui/dialog_layout.h"
#include "ui/dialog_units_logic.h"
#include "ui/message_box.h"
#include "ui/wizard.h"

namespace {

using dialog_layout::Label;
using dialog_layout::NewEdit;
using dialog_layout::Place;

}  // namespace

CPageThree::CPageThree(QWidget* parent) : QWizardPage(parent) {
    setObjectName("CPageThree");
    setTitle(QStringLiteral("运行方式"));
    const DialogRect page = MapDialogRect(0, 0, 288, 218);
    setMinimumSize(page.width, page.height);
    // As page two: the extra room of the wizard goes below the controls.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    Place(new QGroupBox(QStringLiteral("进程隔离"), this), 4, 1, 275, 116);
    m_isolate = new QCheckBox(QStringLiteral("每个算法在独立的进程中运行"), this);
    // The id as decimal text is the object name, the key by which Control() and Edit() find a
    // child.
    m_isolate->setObjectName(QString::number(IDC_ISOLATE));
    Place(m_isolate, 17, 16, 200, 10);
    dialog_layout::FitToText(m_isolate);
    Label(this, "时间限制", 30, 37, 42);
    NewEdit(this, IDC_TIME_LIMIT, 75, 35, 55);
    Label(this, "秒（0 为不限制）", 134, 37, 100);
    Label(this, "内存限制", 30, 55, 42);
    NewEdit(this, IDC_MEM_LIMIT, 75, 53, 55);
    Label(this, "MB（0 为不限制）", 134, 55, 100);
    // What the limit measures, exactly: the algorithm's own structures.
    QLabel* note = Label(this,
                         "算法崩溃、超时或超出内存限制时，只有该算法停止，其行显示原因，"
                         "其余算法继续运行。内存限制衡量算法自身占用的内存：初始化（建立其"
                         "数据结构）时新增的常驻内存，即结果中实测的内存；读入的关键词和数据、"
                         "匹配记录及其校验所用的内存不计在内。",
                         17, 75, 255, 46);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // clicked comes from the user's action and not from setChecked(), so UpdateData(false) has to
    // call EnableLimits itself.
    connect(m_isolate, &QCheckBox::clicked, this, &CPageThree::OnIsolate);
}

// Searches direct children only: a control parented to the group box instead of the page would not
// be found, and the result would be null.
QWidget* CPageThree::Control(int controlId) const {
    return findChild<QWidget*>(QString::number(controlId), Qt::FindDirectChildrenOnly);
}

QLineEdit* CPageThree::Edit(int controlId) const {
    return findChild<QLineEdit*>(QString::number(controlId), Qt::FindDirectChildrenOnly);
}

void CPageThree::EnableLimits(bool on) {
    // The pointers are used unchecked, so both edits must exist before the first call.
    for (int id : {IDC_TIME_LIMIT, IDC_MEM_LIMIT}) Control(id)->setEnabled(PageThreeControlEnabled(id, on));
}

bool CPageThree::UpdateData(bool save) {
    if (!save) {
        m_isolate->setChecked(m_bIsolate);
        for (int id : {IDC_TIME_LIMIT, IDC_MEM_LIMIT})
            Edit(id)->setText(QString::fromStdString(PageThreeText(*this, id)));
        EnableLimits(m_bIsolate);
        return true;
    }
    // The edits' texts are passed on even while the edits are disabled, together with the state of
    // the check box.
    const ExchangeResult r = ReadPageThree(*this, m_isolate->isChecked(), Edit(IDC_TIME_LIMIT)->text().toStdString(),
                                           Edit(IDC_MEM_LIMIT)->text().toStdString());
    if (r.ok) return true;
    VelmarkMessageBox(this, QString::fromUtf8(r.message.c_str()));
    QLineEdit* failed = Edit(r.failedControl);
    failed->setFocus();
    // With the refused text selected, the next key typed replaces it.
    failed->selectAll();
    return false;
}

void CPageThree::OnSetActive() { UpdateData(false); }

void CPageThree::OnIsolate() { EnableLimits(m_isolate->isChecked()); }

void CPageThree::cleanupPage() {
    // Back reads the controls as page two's Back does (a refused limit keeps
    // its last value, with the message); Cancel reads nothing.
    auto* sheet = qobject_cast<CWizard*>(wizard());
    if (sheet != nullptr && sheet->IsCancelling()) return;
    // The result is dropped: going back is not held up by a refused limit.
    UpdateData(true);
}

bool CPageThree::OnWizardFinish() {
    if (!UpdateData(true)) return false;
    // Set only after the exchange succeeded, so IsFinished() stays unchanged after a refusal.
    m_bFinished = 1;
    return true;
}
