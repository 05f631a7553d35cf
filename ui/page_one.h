// CPageOne: the wizard's page "算法选择". Eleven check boxes, one per
// algorithm of the classic set, and beside them the list "其他算法" with every
// other algorithm the registry holds (plugins included); the selection goes in
// and out as registry ids (m_algIds), always stored in the running order: the
// eleven in their fixed order, then the others.
#pragma once

#include <QWizardPage>
#include <vector>

#include "ui/wizard_logic.h"

class QCheckBox;
class QListWidget;

class CPageOne : public QWizardPage, public PageOneChecks {
    Q_OBJECT
public:
    explicit CPageOne(QWidget* parent = nullptr);

    std::vector<int> m_algIds;

    // Moves the states between the members and the check boxes.
    void UpdateData(bool save);
    void LoadSelection();
    void StoreSelection();

    // Called by the wizard whenever this page becomes the current one.
    void OnSetActive();
    // Next: false (stay) when nothing is selected.
    bool OnWizardNext();

    QCheckBox* Box(int controlId) const;
    QListWidget* OtherList() const { return m_others; }

protected:
    bool validatePage() override { return OnWizardNext(); }
    void showEvent(QShowEvent* event) override;

private:
    QCheckBox* m_boxes[kAlgorithmBoxCount];
    QListWidget* m_others;
    bool m_focused = false;
};
