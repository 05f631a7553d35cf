/*
 * Lets the user choose algorithms through fixed check boxes and a tickable list, and keeps the
 * choice in m_algIds. The caller fills m_algIds before the wizard runs and reads it back
 * afterwards. LoadSelection carries it to the controls when OnSetActive runs, and StoreSelection
 * carries the controls back in OnWizardNext, which then validates the result. Between those two
 * calls the ticks live only in the controls.
 */
#include "ui/page_one.h"

#include <algorithm>

#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QVBoxLayout>

#include "ui/dialog_layout.h"
#include "ui/dialog_units_logic.h"
#include "ui/message_box.h"

namespace {

using dialog_layout::Place;

struct BoxPlace { int controlId, x, y, w, h; };
// Keyed by control id, in dialog units, so the order here need not match that of AlgorithmBoxes().
// A box whose id has no entry is still created but gets no place.
const BoxPlace kPlaces[] = {
    {1019, 21, 18, 112, 10}, {1020, 163, 17, 100, 10}, {1021, 21, 43, 104, 10},
    {1015, 163, 42, 104, 10}, {1022, 21, 65, 104, 10}, {1027, 21, 112, 140, 10},
    {1017, 163, 112, 112, 10}, {1018, 21, 130, 136, 10}, {1023, 22, 172, 124, 10},
    {1024, 22, 194, 124, 10}, {1025, 22, 239, 124, 10},
};

}  // namespace

CPageOne::CPageOne(QWidget* parent) : QWizardPage(parent) {
    setObjectName("CPageOne");
    setTitle(QStringLiteral("算法选择"));
    // The classic page, widened by the column of the list.
    const DialogRect page = MapDialogRect(0, 0, 289 + 118, 270);
    setMinimumSize(page.width, page.height);

    struct Group { const char* text; int x, y, w, h; } groups[] = {
        {"经典串匹配算法", 5, 2, 273, 84},
        {"对经典算法的改进", 5, 95, 274, 52},
        {"大规模串匹配算法", 5, 153, 275, 62},
        {"面向特定应用的匹配算法", 4, 220, 277, 37},
    };
    for (const Group& g : groups) {
        auto* box = new QGroupBox(QString::fromUtf8(g.text), this);
        Place(box, g.x, g.y, g.w, g.h);
    }
    const AlgorithmCheckBox* boxes = AlgorithmBoxes();
    for (int i = 0; i < kAlgorithmBoxCount; ++i) {
        auto* cb = new QCheckBox(QString::fromUtf8(boxes[i].label), this);
        cb->setObjectName(QString::number(boxes[i].controlId));
        cb->setEnabled(boxes[i].enabled);
        for (const BoxPlace& p : kPlaces)
            if (p.controlId == boxes[i].controlId) {
                Place(cb, p.x, p.y, p.w, p.h);
                // Labels wider than their template width still show whole.
                dialog_layout::FitToText(cb);
            }
        m_boxes[i] = cb;
    }
    auto* otherGroup = new QGroupBox(QString::fromUtf8(kOtherAlgorithmsTitle), this);
    Place(otherGroup, 287, 2, 114, 255);
    m_others = new QListWidget(otherGroup);
    m_others->setObjectName("OtherAlgorithms");
    auto* layout = new QVBoxLayout(otherGroup);
    layout->addWidget(m_others);
    for (int id : OtherAlgorithms()) {
        auto* item = new QListWidgetItem(QString::fromStdString(OtherAlgorithmLabel(id)), m_others);
        // The id travels with the row, so loading and storing never depend on the label or the
        // row's position.
        item->setData(Qt::UserRole, id);
        item->setToolTip(QString::fromStdString(OtherAlgorithmTip(id)));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // Qt draws a check box for an item only once it has a check state; the checkable flag
        // alone shows none.
        item->setCheckState(Qt::Unchecked);
    }
}

QCheckBox* CPageOne::Box(int controlId) const {
    for (QCheckBox* cb : m_boxes)
        if (cb->objectName() == QString::number(controlId)) return cb;
    return nullptr;
}

void CPageOne::UpdateData(bool save) {
    for (int i = 0; i < kAlgorithmBoxCount; ++i) {
        if (save)
            At(i) = m_boxes[i]->isChecked() ? 1 : 0;
        else
            m_boxes[i]->setChecked(At(i) != 0);
    }
}

// The :: is needed because the member of the same name hides the free function. That call comes
// first, since UpdateData(false) copies the values behind At() into the boxes.
void CPageOne::LoadSelection() {
    ::LoadSelection(m_algIds, *this);
    UpdateData(false);
    for (int row = 0; row < m_others->count(); ++row) {
        QListWidgetItem* item = m_others->item(row);
        const int id = item->data(Qt::UserRole).toInt();
        const bool chosen = std::find(m_algIds.begin(), m_algIds.end(), id) != m_algIds.end();
        // Set both ways, so a tick left from before is cleared when its id is not in m_algIds.
        item->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
    }
}

void CPageOne::StoreSelection() {
    // The boxes must be read first: the free StoreSelection is handed this object along with the
    // ticked list ids.
    UpdateData(true);
    std::vector<int> ticked;
    for (int row = 0; row < m_others->count(); ++row) {
        const QListWidgetItem* item = m_others->item(row);
        if (item->checkState() == Qt::Checked) ticked.push_back(item->data(Qt::UserRole).toInt());
    }
    ::StoreSelection(*this, ticked, m_algIds);
}

void CPageOne::OnSetActive() { LoadSelection(); }

bool CPageOne::OnWizardNext() {
    // Stored before the check, so m_algIds holds the new choice even when it is refused and the
    // page stays.
    StoreSelection();
    const std::string refusal = ValidateSelection(m_algIds);
    if (!refusal.empty()) {
        VelmarkMessageBox(this, QString::fromStdString(refusal));
        return false;
    }
    return true;
}

void CPageOne::showEvent(QShowEvent* event) {
    QWizardPage::showEvent(event);
    if (!m_focused) {
        m_focused = true;
        m_boxes[0]->setFocus();
    }
}
